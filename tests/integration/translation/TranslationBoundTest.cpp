// The bound on a translation's answer against the scripted server, on both APIs: how large it is
// for short and long segments, the context that caps it, the cut answer, a server that refuses
// the bound, and the requests that carry none.
#include "TranslationSteps.h"
#include "engine/EngineFailureKinds.h"
#include "support/EngineFixture.h"
#include "support/EnginePeer.h"

namespace kalvor::test {
namespace {

// The key of the context length starts with the architecture's name, so "llama" has to be the same
// in both members.
std::string ShowStep(int AContext) {
  return ReplyStep("/api/show", 200,
                   R"({"model_info":{"general.architecture":"llama","llama.context_length":)" +
                       std::to_string(AContext) + "}}");
}

// AFinish becomes the finish_reason: "stop" for an answer the model ended itself, "length" for one
// cut at the bound.
std::string Completion(const std::string& AContent, const std::string& AFinish = "stop") {
  return R"({"choices":[{"index":0,"message":{"role":"assistant","content":)" + JsonText(AContent) +
         R"(},"finish_reason":")" + AFinish + R"("}]})";
}

std::string CompletionStep(int AStatus, const std::string& ABody) {
  return ReplyStep("/v1/chat/completions", AStatus, ABody);
}

// The number after "AName": in ABody, or empty when it has none.
std::string Member(const std::string& ABody, const std::string& AName) {
  // A plain text search, not a JSON parser: it needs the colon right after the name, as in compact
  // JSON, and takes the first match. From {"num_predict":2052,"x":1} it returns "2052", ending at
  // the comma. It suits numbers, as a string value could hold a comma or brace itself.
  const std::string key = "\"" + AName + "\":";
  const size_t at = ABody.find(key);
  if (at == std::string::npos)
    return {};
  const size_t start = at + key.size();
  return ABody.substr(start, ABody.find_first_of(",}", start) - start);
}

class TranslationBoundTest : public EngineFixture {
protected:
  // The counterpart of Restart for the OpenAI-compatible API. Call it before Server.Script,
  // because it resets the server, and call it for each case, because the tests count requests from
  // zero.
  void StartOpenAi() {
    Server.Reset(R"(["llama3.2:latest"])");
    TKalvorEngineSettings settings = ServerSettings(u"kalvor-absent", TServerApiKind::OpenAi);
    settings.Api = TServerApiKind::OpenAi;
    StartEngine(settings);
  }
};

TEST_F(TranslationBoundTest, EveryTranslationCarriesABoundOnItsAnswer) {
  const std::u16string longText(20000, u'a');
  // The expected bounds are 2048 plus two for each UTF-16 unit of the text. "Hi" has 2 units and
  // gives 2052. The emoji takes 2 units and the rest of its text 11, so 13 units give 2074. The
  // long text gives 2048 + 40000 = 42048, which the own API lowers to the 16384 of its requested
  // context, although the model reports 131072. The OpenAI-compatible request asks for no context,
  // so 42048 stays.
  struct TCase {
    const char* Name;
    bool OpenAi;
    std::u16string Text;
    std::string Steps;
    std::string Bound;  // "num_predict" or "max_tokens"
    std::string NumCtx; // empty: none asked for
  } cases[] = {
      {"short, own API", false, u"Hi", Steps(ChatAnswer(u"Hallo")), "2052", ""},
      {"two units a character", false, u"\U0001F600 is a smile",
       Steps(ChatAnswer(u"\U0001F600 ist ein L\u00E4cheln")), "2074", ""},
      // The context the request asks for is the most the model may write.
      {"long, own API, capped by the context", false, longText,
       "[" + ShowStep(131072) + "," + ChatAnswer(u"b") + "]", "16384", "16384"},
      {"short, OpenAI-compatible API", true, u"Hi", Steps(CompletionStep(200, Completion("Hallo"))),
       "2052", ""},
      {"long, OpenAI-compatible API", true, longText, Steps(CompletionStep(200, Completion("b"))),
       "42048", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.OpenAi)
      StartOpenAi();
    else
      Restart();
    Server.Script(c.Steps);
    std::u16string out;
    ASSERT_TRUE(Engine->TranslateText(c.Text, u"EN", u"DE", u"", out))
        << Narrow(Engine->GetLastEngineError());
    // The translation is the last request; a question for the model's context, as in the long
    // case, comes before it.
    const TRecordedRequest request = LastRequest();
    EXPECT_EQ(Member(request.Body, c.OpenAi ? "max_tokens" : "num_predict"), c.Bound)
        << request.Body;
    // The bound must go out under the name of the API in use, and the other API's name must be
    // absent.
    EXPECT_EQ(Member(request.Body, c.OpenAi ? "num_predict" : "max_tokens"), "");
    EXPECT_EQ(Member(request.Body, "num_ctx"), c.NumCtx);
  }
}

TEST_F(TranslationBoundTest, AnAnswerCutByTheBoundSaysTheModelDidNotStop) {
  const std::u16string error = u"The model did not stop: its answer was cut off at the length "
                               u"limit of a translation of this text, which no sound translation "
                               u"reaches.";
  for (bool openAi : {false, true}) {
    SCOPED_TRACE(openAi ? "OpenAI-compatible API" : "own API");
    if (openAi) {
      StartOpenAi();
      Server.Script(Steps(CompletionStep(200, Completion("Hallo Hallo Hallo", "length"))));
    } else {
      Restart();
      Server.Script(Steps(ChatAnswer(u"Hallo Hallo Hallo", "length")));
    }
    // Starts with old text to show that a failed translation empties the output instead of leaving
    // it as it was.
    std::u16string out = u"stale";
    EXPECT_FALSE(Engine->TranslateText(u"Hello", u"EN", u"DE", u"", out));
    EXPECT_EQ(out, u"");
    EXPECT_EQ(TEnginePeer(*Engine).LastErrorKind(), TEngineFailureKind::CutOff);
    EXPECT_EQ(Engine->GetLastEngineError(), error);
    // A loop is no lost tag: no corrective turn after it.
    EXPECT_EQ(WithoutContextQuestions(Server.Requests()).size(), 1u);
  }
}

TEST_F(TranslationBoundTest, AServerThatRefusesTheBoundIsAskedOnceMoreWithoutIt) {
  // The two context refusals share neither their wording nor their type, so recognising one of
  // them is not enough. The third body below comes with the same status 400 but does not speak of
  // the context, so the status alone must not cause a second request.
  const std::string tooLong =
      R"({"error":{"message":"This model's maximum context length is 4096 tokens. However, you )"
      R"(requested 6000 tokens. Please reduce the length of the messages or completion.",)"
      R"("type":"invalid_request_error"}})";
  const std::string llamaStyle =
      R"({"error":{"code":400,"message":"the request exceeds the available context size",)"
      R"("type":"exceed_context_size_error"}})";
  const std::string other = R"({"error":{"message":"unknown parameter"}})";
  struct TCase {
    const char* Name;
    std::vector<std::string> Steps;
    std::u16string Result; // empty: fails
    std::u16string Error;
    size_t Requests;
  } cases[] = {
      {"refused, then answered",
       {CompletionStep(400, tooLong), CompletionStep(200, Completion("Hallo"))},
       u"Hallo",
       u"",
       2},
      {"refused in another wording",
       {CompletionStep(400, llamaStyle), CompletionStep(200, Completion("Hallo"))},
       u"Hallo",
       u"",
       2},
      {"refused twice",
       {CompletionStep(400, tooLong), CompletionStep(400, tooLong)},
       u"",
       u"This model's maximum context length is 4096 tokens. However, you requested 6000 tokens. "
       u"Please reduce the length of the messages or completion.",
       2},
      {"another refusal is no reason to ask again",
       {CompletionStep(400, other)},
       u"",
       u"unknown parameter",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    StartOpenAi();
    std::string steps = "[";
    // The size is above 1 once a step follows the opening bracket, so the comma goes between steps
    // and not before the first.
    for (const auto& step : c.Steps)
      steps += (steps.size() > 1 ? "," : "") + step;
    Server.Script(steps + "]");
    std::u16string out;
    EXPECT_EQ(Engine->TranslateText(u"Hello", u"EN", u"DE", u"", out), !c.Result.empty());
    EXPECT_EQ(out, c.Result);
    // After a successful second request the first refusal must not remain as the last error. When
    // both are refused, the host gets the server's own message.
    EXPECT_EQ(Engine->GetLastEngineError(), c.Error);
    const auto requests = Server.Requests();
    // An ASSERT, because the lines below index into the list. The count takes in all recorded
    // requests, so a context question would fail it as well.
    ASSERT_EQ(requests.size(), c.Requests);
    // "Hello" has 5 units: 2048 + 2 * 5 = 2058.
    EXPECT_EQ(Member(requests[0].Body, "max_tokens"), "2058");
    if (requests.size() == 2) {
      EXPECT_EQ(Member(requests[1].Body, "max_tokens"), "") << requests[1].Body;
      // The comma belongs to the piece removed, so the body stays valid JSON; this relies on
      // another member following max_tokens. The repeat must then equal the first body byte for
      // byte, which shows that nothing but the bound was dropped.
      const std::string bound = R"("max_tokens":2058,)";
      std::string unbounded = requests[0].Body;
      unbounded.erase(unbounded.find(bound), bound.size());
      EXPECT_EQ(requests[1].Body, unbounded);
    }
  }
}

TEST_F(TranslationBoundTest, OnlyTranslationsCarryABound) {
  for (bool openAi : {false, true}) {
    SCOPED_TRACE(openAi ? "OpenAI-compatible API" : "own API");
    if (openAi) {
      StartOpenAi();
      Server.Script("[" + CompletionStep(200, Completion("a")) + "," +
                    CompletionStep(200, Completion("b")) + "]");
    } else {
      Restart();
    }
    std::u16string out;
    // The host's Length is not read, as before.
    ASSERT_TRUE(Engine->GenerateText(u"Write a poem", u"Length=100\rMaxTokens=5", out));
    // The second way to a request: an action is started, given its input and then executed. Its
    // Length parameter must not turn into a bound either.
    Engine->StartComplexAction(u"Length=100");
    Engine->AddInput(u"Write a poem", u"");
    ASSERT_TRUE(Engine->ExecComplexAction(out));
    // Questions about the model's context are left out, so the two requests are the one from
    // GenerateText and the one from the action.
    const auto requests = WithoutContextQuestions(Server.Requests());
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
      // Both names are checked on both APIs, so a bound sent under the wrong API's name would be
      // noticed too.
      EXPECT_EQ(Member(request.Body, "num_predict"), "") << request.Body;
      EXPECT_EQ(Member(request.Body, "max_tokens"), "") << request.Body;
    }
  }
}

} // namespace
} // namespace kalvor::test
