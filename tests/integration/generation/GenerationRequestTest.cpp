// The bytes that generation sends: endpoint, headers, member order, the options mapping, the
// instruction prefix, the message roles and the escaping of the body text.
#include "ReplySteps.h"
#include "support/EngineFixture.h"

namespace kalvor::test {
namespace {

// Checks the request side of generation by comparing what the scripted server recorded with exact
// text. Each test scripts a reply, calls the engine and reads the recorded request back; the table
// tests first call Restart, so no row sees the requests, models or engine of the row before.
// Bodies are compared as whole strings, so member order, number format and escaping all count.
// Scripting comes after Restart, which resets the server, and before the engine call that needs
// the reply.
const std::string kGenerateOk = Steps(ReplyStep("/api/generate", 200, R"({"response":"ok"})"));
const std::string kChatOk =
    Steps(ReplyStep("/api/chat", 200, R"({"message":{"role":"assistant","content":"ok"}})"));

class GenerationRequestTest : public EngineFixture {};

TEST_F(GenerationRequestTest, GenerateRequestLine) {
  Server.Script(kGenerateOk);
  std::u16string answer;
  ASSERT_TRUE(Engine->GenerateText(u"Text", u"", answer));
  // The last request is the right one to read, because a question about the running model can
  // reach the server ahead of the generation.
  const TRecordedRequest request = LastRequest();
  EXPECT_EQ(request.Method, "POST");
  EXPECT_EQ(request.Path, "/api/generate");
  EXPECT_EQ(request.Headers.at("content-type"), "application/json");
  EXPECT_EQ(request.Headers.at("accept"), "application/json");
  EXPECT_EQ(request.Body, R"({"model":"llama3.2","options":{},"prompt":"Text","stream":false})");
}

// Variation is divided by 100 to give the temperature, and an explicit Temperature wins over it.
// Accuracy becomes (value - 50) / 25: 33 gives -17 / 25 = -0.68, and 100 gives 2. The large row
// shows that the result is not clamped. An option that is present but unreadable or empty gets a
// default, such as 0.7 for the temperature, while an absent one is left out.
TEST_F(GenerationRequestTest, OptionsMapping) {
  struct TCase {
    const char16_t* Params;
    // Members come in a fixed order, whatever the order of the parameters: accuracy before TOP_K
    // still sends top_k first. Keys match regardless of case.
    const char* Options;
  } cases[] = {
      {u"", "{}"},
      {u"Length=100\rModel=llama3.2", "{}"},
      {u"Temperature=0.5", R"({"temperature":0.5})"},
      {u"Temperature=abc", R"({"temperature":0.7})"},
      {u"Temperature=", R"({"temperature":0.7})"},
      {u"Temperature=1", R"({"temperature":1})"},
      {u"Variation=50", R"({"temperature":0.5})"},
      {u"Variation=x", R"({"temperature":0.7})"},
      {u"Variation=33", R"({"temperature":0.33})"},
      {u"Variation=50\rTemperature=0.2", R"({"temperature":0.2})"},
      {u"Top_p=0.9", R"({"top_p":0.9})"},
      {u"Top_p=", R"({"top_p":0.4})"},
      {u"Top_k=1", R"({"top_k":1})"},
      {u"Top_k=x", R"({"top_k":40})"},
      {u"Top_k=2.5", R"({"top_k":2.5})"},
      {u"Accuracy=", R"({"presence_penalty":1.2})"},
      {u"Accuracy=80", R"({"presence_penalty":1.2})"},
      {u"Accuracy=50", R"({"presence_penalty":0})"},
      {u"Accuracy=0", R"({"presence_penalty":-2})"},
      {u"Accuracy=100", R"({"presence_penalty":2})"},
      {u"Accuracy=33", R"({"presence_penalty":-0.68})"},
      {u"Accuracy=2147483647", R"({"presence_penalty":85899343.88})"},
      {u"accuracy=0\rTOP_K=3", R"({"top_k":3,"presence_penalty":-2})"},
      {u"Accuracy=90\rTop_k=20\rTop_p=0.8\rVariation=10",
       R"({"temperature":0.1,"top_p":0.8,"top_k":20,"presence_penalty":1.6})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Params));
    Restart();
    Server.Script(kGenerateOk);
    std::u16string answer;
    EXPECT_TRUE(Engine->GenerateText(u"Text", c.Params, answer));
    EXPECT_EQ(LastRequest().Body, std::string(R"({"model":"llama3.2","options":)") + c.Options +
                                      R"(,"prompt":"Text","stream":false})");
  }
}

// The instruction is trimmed first, then joined to the text with a colon and a space, unless it
// already ends in a colon. So "Say: " is cut to "Say:" and gives "Say:Text", without a space. One
// that is blank after trimming adds nothing.
TEST_F(GenerationRequestTest, InstructionPrefix) {
  struct TCase {
    const char16_t* Params;
    const char* Prompt;
  } cases[] = {
      {u"Instruction=Summarize", "Summarize: Text"},
      {u"Instruction=Summarize:", "Summarize:Text"},
      {u"Instruction=   ", "Text"},
      {u"Instruction=", "Text"},
      {u"Instruction= \tSummarize \n", "Summarize: Text"},
      {u"Instruction=Say: ", "Say:Text"},
      {u"instruction=Lower", "Lower: Text"},
      {u"Other=Summarize", "Text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Params));
    Restart();
    Server.Script(kGenerateOk);
    std::u16string answer;
    EXPECT_TRUE(Engine->GenerateText(u"Text", c.Params, answer));
    EXPECT_EQ(LastRequest().Body, std::string(R"({"model":"llama3.2","options":{},"prompt":")") +
                                      c.Prompt + R"(","stream":false})");
  }
}

TEST_F(GenerationRequestTest, BodyTextIsEscapedAscii) {
  struct TCase {
    // A string and not a pointer, since the row with an embedded NUL would otherwise end at "nul".
    std::u16string Prompt;
    const char* Escaped;
  } cases[] = {
      {u"line\r\nbreak \u00E4", R"(line\r\nbreak \u00E4)"},
      {u"q\"b\\s/", R"(q\"b\\s/)"},
      {u"\b\t\f\x01\x1F\x7F", R"(\b\t\f\u0001\u001F)"
                              "\x7F"},
      {u"\u20AC\U0001F600", R"(\u20AC\uD83D\uDE00)"},
      {std::u16string(u"lone ") + char16_t(0xD800) + u"x", R"(lone \uD800x)"},
      {std::u16string(u"nul") + char16_t(0) + u"end", R"(nul\u0000end)"},
      {u"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Escaped);
    Restart();
    Server.Script(kGenerateOk);
    std::u16string answer;
    // The return value is left unchecked; only the body matters here, and even the empty prompt
    // must produce a request.
    Engine->GenerateText(c.Prompt, u"", answer);
    EXPECT_EQ(LastRequest().Body, std::string(R"({"model":"llama3.2","options":{},"prompt":")") +
                                      c.Escaped + R"(","stream":false})");
  }
}

// With nothing installed the default name is sent, even when another model is asked for. Otherwise
// a bare name finds its tagged entry, so mistral becomes mistral:latest. A model that is not
// installed falls back to an installed one: for phi3 that is llama3.1:latest, although
// codellama:latest stands first.
TEST_F(GenerationRequestTest, RequestedModelIsResolvedAgainstTheInstalledList) {
  struct TCase {
    // The list does not own its elements; they live as long as the table, so a row must not be
    // copied out to outlive it.
    std::initializer_list<const char16_t*> Installed;
    const char16_t* Params;
    const char* Model;
  } cases[] = {
      {{}, u"", "llama3.2"},
      {{}, u"Model=mistral", "llama3.2"},
      {{u"llama3.2:latest"}, u"", "llama3.2:latest"},
      {{u"mistral:latest", u"llama3.1:8b"}, u"Model=mistral", "mistral:latest"},
      {{u"codellama:latest", u"llama3.1:latest"}, u"Model=phi3", "llama3.1:latest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Params));
    Restart();
    // Must follow Restart, which empties the module state and builds the engine that supplies the
    // display names.
    Install(c.Installed);
    Server.Script(kGenerateOk);
    std::u16string answer;
    EXPECT_TRUE(Engine->GenerateText(u"T", c.Params, answer));
    EXPECT_EQ(LastRequest().Body, std::string(R"({"model":")") + c.Model +
                                      R"(","options":{},"prompt":"T","stream":false})");
  }
}

// Only the parameters given at the start shape the options, and the instruction among them does
// not reach any message. Texts are trimmed at both ends, and system and user messages stay
// interleaved as added.
TEST_F(GenerationRequestTest, ChatMessagesCarryRolesInCallOrder) {
  Server.Script(kChatOk);
  Engine->StartComplexAction(u"Model=llama3.2\rTemperature=0.2\rInstruction=ignored");
  Engine->AddSystemInput(u"  Be brief.\r\n", u"");
  Engine->AddInput(u"\tFirst question ", u"Model=other");
  Engine->AddSystemInput(u"Answer in German.", u"");
  Engine->AddInput(u"Second \"question\"", u"");
  std::u16string answer;
  ASSERT_TRUE(Engine->ExecComplexAction(answer));
  const TRecordedRequest request = LastRequest();
  EXPECT_EQ(request.Method, "POST");
  EXPECT_EQ(request.Path, "/api/chat");
  EXPECT_EQ(request.Headers.at("content-type"), "application/json");
  EXPECT_EQ(request.Body,
            R"({"model":"llama3.2","options":{"temperature":0.2},"stream":false,"messages":[)"
            R"({"role":"system","content":"Be brief."},)"
            R"({"role":"user","content":"First question"},)"
            R"({"role":"system","content":"Answer in German."},)"
            R"({"role":"user","content":"Second \"question\""}]})");
}

// Execution neither empties the message list nor adds the answer to it, so running again sends the
// same messages.
TEST_F(GenerationRequestTest, ChatWithoutInputsAndRepeatedExecution) {
  Server.Script("[" + ReplyStep("/api/chat", 200, R"({"message":{"content":"a"}})") + "," +
                ReplyStep("/api/chat", 200, R"({"message":{"content":"b"}})") + "," +
                ReplyStep("/api/chat", 200, R"({"message":{"content":"c"}})") + "]");
  std::u16string answer;
  // Never started: the engine's empty list and parameters.
  EXPECT_TRUE(Engine->ExecComplexAction(answer));
  Engine->StartComplexAction(u"");
  EXPECT_TRUE(Engine->ExecComplexAction(answer));
  Engine->AddInput(u"again", u"");
  EXPECT_TRUE(Engine->ExecComplexAction(answer));
  EXPECT_EQ(answer, u"c");
  std::u16string other;
  Server.Script(kGenerateOk);
  EXPECT_TRUE(Engine->GenerateText(u"between", u"", other)); // leaves the complex action alone
  Server.Script(kChatOk);
  EXPECT_TRUE(Engine->ExecComplexAction(answer));

  // Questions about the running model are filtered out, so that the indexes below match the calls:
  // 0 to 2 are the first three chats, 3 the plain generation and 4 the last chat.
  const auto requests = WithoutContextQuestions(Server.Requests());
  ASSERT_EQ(requests.size(), 5u);
  const std::string empty = R"({"model":"llama3.2","options":{},"stream":false,"messages":[]})";
  const std::string once =
      R"({"model":"llama3.2","options":{},"stream":false,"messages":[{"role":"user","content":"again"}]})";
  EXPECT_EQ(requests[0].Body, empty);
  EXPECT_EQ(requests[1].Body, empty);
  EXPECT_EQ(requests[2].Body, once);
  EXPECT_EQ(requests[4].Body, once);
}

// Images go through the chat endpoint, as a member of the user message beside its content. The
// default is a vision model, and with no model named the installed llava:13b is taken. The
// instruction prefix works as for plain text.
TEST_F(GenerationRequestTest, ImageRequest) {
  struct TCase {
    std::initializer_list<const char16_t*> Installed;
    const char16_t* Params;
    const char* Model;
    const char* Prompt;
  } cases[] = {
      {{}, u"", "llama3.2-vision", "Describe"},
      {{}, u"Model=llava", "llama3.2-vision", "Describe"},
      {{u"llava:13b", u"moondream:latest"}, u"Model=moondream", "moondream:latest", "Describe"},
      {{u"llava:13b", u"moondream:latest"}, u"Instruction=Look", "llava:13b", "Look: Describe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Params));
    Restart();
    Install(c.Installed);
    Server.Script(kChatOk);
    std::u16string answer;
    // The image text includes +, / and =, which must arrive unchanged.
    EXPECT_TRUE(Engine->GenerateTextFromImage(u"Describe", c.Params, u"iVBORw0K+/=", answer));
    EXPECT_EQ(answer, u"ok");
    const TRecordedRequest request = LastRequest();
    EXPECT_EQ(request.Path, "/api/chat");
    EXPECT_EQ(request.Body, std::string(R"({"model":")") + c.Model +
                                R"(","options":{},"stream":false,"messages":[{"role":"user",)"
                                R"("content":")" +
                                c.Prompt + R"(","images":["iVBORw0K+/="]}]})");
  }
}

} // namespace
} // namespace kalvor::test
