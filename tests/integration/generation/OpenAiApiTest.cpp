// The engine against a server that speaks the OpenAI-compatible API: the model list, the bodies
// of generation, the complex action and the translation, the answers and their failures, a
// server that is still loading the model, and what this API does not have (downloads, context
// sizing, a process to look for).
#include "ReplySteps.h"
#include "engine/EngineFailureKinds.h"
#include "support/EngineFixture.h"
#include "support/EnginePeer.h"

#include <atomic>
#include <thread>

namespace kalvor::test {
namespace {

// Drives an engine set to the OpenAI-compatible API against the scripted test server and checks
// both sides: the exact requests it sends, and the results, error texts and failure kinds it gives
// back. Restart empties the server and starts an engine for it; a test then scripts its answers
// and makes a call, and OnlyRequest hands over the single request that call sent. The answers are
// built as exact JSON, with extra members placed inside the message, behind its content. A test
// that plays several scenarios calls Restart or Reset between them, so that requests and scripts
// do not mix.
std::string Completion(const std::string& AContent, const std::string& AFinish = "stop",
                       const std::string& AExtra = "") {
  return R"({"id":"c1","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":)" +
         JsonText(AContent) + AExtra + R"(},"finish_reason":")" + AFinish + R"("}]})";
}

std::string CompletionStep(int AStatus, const std::string& ABody) {
  return ReplyStep("/v1/chat/completions", AStatus, ABody);
}

class OpenAiApiTest : public EngineFixture {
protected:
  void SetUp() override { Restart(); }

  // SetUp runs this before each test, and tests run it again for a new engine and an empty record
  // of requests. ALoadingWait bounds how long the engine keeps asking a server that is loading its
  // model.
  void Restart(std::chrono::milliseconds ALoadingWait = std::chrono::seconds(120)) {
    Server.Reset(R"(["llama3.2:latest","qwen2:7b"])");
    TKalvorEngineSettings settings = ServerSettings(u"kalvor-absent", TServerApiKind::OpenAi);
    settings.Api = TServerApiKind::OpenAi;
    settings.LoadingWaitLimit = ALoadingWait;
    StartEngine(settings);
  }

  // The one request the call sent.
  TRecordedRequest OnlyRequest() {
    const auto requests = Server.Requests();
    EXPECT_EQ(requests.size(), 1u);
    // Without a request an empty record is returned, so the caller's comparisons fail instead of
    // front() reading an empty vector.
    return requests.empty() ? TRecordedRequest() : requests.front();
  }
};

TEST_F(OpenAiApiTest, TheListingIsTheCheckWithoutAProcess) {
  Server.Script(
      Steps(ReplyStep("/v1/models", 200,
                      R"({"object":"list","data":[{"id":"llama3.2:latest","object":"model"},)"
                      R"({"id":"mistral"},{"object":"model"}]})")));
  // No process named "kalvor-absent" runs: the answer decides, and nothing is launched.
  EXPECT_TRUE(Engine->CheckConnection()) << Narrow(Engine->GetLastEngineError());
  // The entry without an id is skipped, and qwen2:7b from Restart is absent because the scripted
  // listing decides. The single request checked below shows that reading the ids asks the server
  // nothing more.
  EXPECT_EQ(Engine->SupportedModelIDs(), u"llama3.2:latest,mistral");
  const TRecordedRequest request = OnlyRequest();
  EXPECT_EQ(request.Method + " " + request.Path, "GET /v1/models");

  Restart();
  Server.Script(Steps(ReplyStep("/v1/models", 500, R"({"error":{"message":"down"}})")));
  EXPECT_FALSE(Engine->IsConfigured());
  EXPECT_NE(Engine->GetLastEngineError(), u"");
}

// Bodies are compared as text, so the order of the members counts as well as their values. One
// engine serves all cases in turn, which also shows that options do not carry over: the top_k of 5
// from the complex action is missing from the image request.
TEST_F(OpenAiApiTest, RequestBodies) {
  Install({u"llama3.2:latest"});
  struct TCase {
    const char* Name;
    std::function<bool(TKalvorAIEngine&, std::u16string&)> Run;
    // Accuracy=100 arrives as a presence_penalty of 2, the instruction is put before the text as
    // "Summarize: Hi", and the translation of 20000 characters gets a max_tokens of 42048.
    std::string Body;
  } cases[] = {
      {"generation with an instruction",
       [](TKalvorAIEngine& E, std::u16string& AOut) {
         return E.GenerateText(u"Hi", u"Instruction=Summarize\rTemperature=0.5\rTop_p=0.9", AOut);
       },
       R"({"model":"llama3.2:latest","stream":false,"temperature":0.5,"top_p":0.9,"messages":[)"
       R"({"role":"user","content":"Summarize: Hi"}]})"},
      {"complex action",
       [](TKalvorAIEngine& E, std::u16string& AOut) {
         E.StartComplexAction(u"Accuracy=100\rTop_k=5");
         E.AddSystemInput(u"Be brief.", u"");
         E.AddInput(u"Why?", u"");
         return E.ExecComplexAction(AOut);
       },
       R"({"model":"llama3.2:latest","stream":false,"presence_penalty":2,"top_k":5,"messages":[)"
       R"({"role":"system","content":"Be brief."},{"role":"user","content":"Why?"}]})"},
      {"image",
       [](TKalvorAIEngine& E, std::u16string& AOut) {
         return E.GenerateTextFromImage(u"What is it?", u"Model=llava:13b", u"iVBORw0K", AOut);
       },
       R"({"model":"llama3.2-vision","stream":false,"messages":[{"role":"user","content":[)"
       R"({"type":"text","text":"What is it?"},)"
       R"({"type":"image_url","image_url":{"url":"data:image/png;base64,iVBORw0K"}}]}]})"},
      {"translation",
       [](TKalvorAIEngine& E, std::u16string& AOut) {
         return E.TranslateText(std::u16string(20000, u'a'), u"EN", u"DE", u"", AOut);
       },
       R"({"model":"llama3.2:latest","stream":false,"temperature":0,"top_k":1,"max_tokens":42048,)"
       R"("messages":[{"role":"system","content":"You are a professional translator."},)"
       R"({"role":"system","content":"When translating preserve xml tags, if any, at the according positions."},)"
       R"({"role":"system","content":"Output the resulting text without any explaination or other aditional information"},)"
       R"({"role":"user","content":"Translate the following text from English to German: \")" +
           std::string(20000, 'a') + R"(\""}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Drops the request of the case before; OnlyRequest would otherwise count two.
    Server.Reset();
    Server.Script(Steps(CompletionStep(200, Completion("ok"))));
    std::u16string out;
    EXPECT_TRUE(c.Run(*Engine, out)) << Narrow(Engine->GetLastEngineError());
    EXPECT_EQ(out, u"ok");
    // No question about context windows, however long the text: this API sizes its own.
    const TRecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.Method + " " + request.Path, "POST /v1/chat/completions");
    EXPECT_EQ(request.Body, c.Body);
  }
}

TEST_F(OpenAiApiTest, AnswersAndFailures) {
  struct TCase {
    int Status;
    std::string Body;
    bool Result;
    // Reasoning is kept out of the result, whether it comes in a member of its own or as a think
    // block inside the content. On failure the output is empty, even when a part such as "Hal"
    // arrived.
    std::u16string Out;
    // The server's words are taken from an error object's message as well as from an error that is
    // a plain string.
    std::u16string Error;
    TFailureKind Kind;
  } cases[] = {
      {200, Completion("Hallo", "stop", R"(,"reasoning_content":"first German")"), true, u"Hallo",
       u"", TFailureKind::None},
      {200, Completion("<think>hm</think>Hallo"), true, u"Hallo", u"", TFailureKind::None},
      {200, Completion("Hal", "length"), false, u"",
       u"The model did not stop: its answer was cut off at the length limit of a translation of "
       u"this text, which no sound translation reaches.",
       TEngineFailureKind::CutOff},
      {404, R"({"error":{"message":"model 'llama3.2' not found","type":"invalid_request_error"}})",
       false, u"", u"model 'llama3.2' not found", TFailureKind::ServerError},
      {400, R"({"error":"bad request"})", false, u"", u"bad request", TFailureKind::ServerError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Body);
    Restart();
    Server.Script(Steps(CompletionStep(c.Status, c.Body)));
    // A leftover value shows that a failing call empties the output rather than leaving it
    // untouched.
    std::u16string out = u"stale";
    EXPECT_EQ(Engine->TranslateText(u"Hello", u"EN", u"DE", u"", out), c.Result);
    EXPECT_EQ(out, c.Out);
    EXPECT_EQ(Engine->GetLastEngineError(), c.Error);
    EXPECT_EQ(TEnginePeer(*Engine).LastErrorKind(), c.Kind);
  }
}

TEST_F(OpenAiApiTest, AServerStillLoadingIsAskedAgainForABoundedTime) {
  const std::string loading = CompletionStep(
      503, R"({"error":{"message":"Loading model","type":"unavailable_error","code":503}})");
  // Loading, then the answer (asked again every 200 ms).
  Restart(std::chrono::milliseconds(800));
  // The third request comes about 400 ms after the first, within the limit of 800 ms.
  Server.Script("[" + loading + "," + loading + "," + CompletionStep(200, Completion("ok")) + "]");
  std::u16string out;
  EXPECT_TRUE(Engine->GenerateText(u"Hi", u"", out)) << Narrow(Engine->GetLastEngineError());
  EXPECT_EQ(out, u"ok");
  EXPECT_EQ(Server.Requests().size(), 3u);

  // Loading for longer than the limit: the server's words.
  Restart(std::chrono::milliseconds(300));
  // 51 loading answers at 200 ms each last about 10 seconds, so the limit of 300 ms has to end the
  // asking, not the end of the script.
  std::string endless = "[" + loading;
  for (int i = 0; i < 50; ++i)
    endless += "," + loading;
  Server.Script(endless + "]");
  EXPECT_FALSE(Engine->GenerateText(u"Hi", u"", out));
  EXPECT_EQ(Engine->GetLastEngineError(), u"Loading model");
  // The count depends on timing, so only its bounds are checked: at least one repeat, and an end
  // before the script runs out.
  const size_t asked = Server.Requests().size();
  EXPECT_GE(asked, 2u);
  EXPECT_LT(asked, 50u);

  // A 503 that is no loading is not asked again.
  Restart();
  // The status alone does not cause a repeat; with this message the first answer is final,
  // although the wait limit is back at 120 seconds.
  Server.Script(Steps(CompletionStep(503, R"({"error":{"message":"overloaded"}})")));
  EXPECT_FALSE(Engine->GenerateText(u"Hi", u"", out));
  EXPECT_EQ(Engine->GetLastEngineError(), u"overloaded");
  EXPECT_EQ(Server.Requests().size(), 1u);
}

// 200 loading answers keep the call waiting for about 40 seconds, less than the default limit of
// 120. They carry only the message, without the type and code used in the test above, and still
// count as loading.
TEST_F(OpenAiApiTest, CancelEndsTheWaitForALoadingServer) {
  std::string endless = "[";
  for (int i = 0; i < 200; ++i)
    endless +=
        std::string(i ? "," : "") + CompletionStep(503, R"({"error":{"message":"Loading model"}})");
  Server.Script(endless + "]");
  std::u16string out;
  // Starts as true, so the false checked at the end must come from the call.
  bool result = true;
  std::thread host([&] { result = Engine->GenerateText(u"Hi", u"", out); });
  // Waiting for the first request makes sure the cancel meets a call that is under way.
  EXPECT_EQ(Server.WaitForRequests(1, 10000).size(), 1u);
  EXPECT_TRUE(Engine->CancelExecTask());
  // The other thread writes result, so it may be read only after the join.
  host.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(TEnginePeer(*Engine).LastErrorKind(), TFailureKind::Cancelled);
}

TEST_F(OpenAiApiTest, NoDownloadsAndTheServersOwnModelsOnThePage) {
  Install({u"llama3.2:latest", u"mistral"});
  const std::u16string page = Engine->GetOptsUI(9);
  // The match spans the whole item list, so it also shows that the page offers no rows for models
  // that are not on the server.
  EXPECT_NE(page.find(u"states=\"0=1;1=1\">Llama 3.2;Mistral</mslist>"), std::u16string::npos)
      << Narrow(page);
  // This leaves Mistral unchecked, which asks for a deletion. ConfigurePython refuses before
  // anything is sent, and both models stay in the engine's list.
  ASSERT_TRUE(Engine->SetOptsValues(u"1=Llama 3.2"));
  EXPECT_FALSE(Engine->ConfigurePython());
  EXPECT_EQ(TEnginePeer(*Engine).LastErrorKind(), TEngineFailureKind::NotSupported);
  EXPECT_EQ(Engine->GetLastEngineError(),
            u"Models cannot be installed or removed through this server's API; install them on "
            u"the model server itself.");
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_EQ(InstalledModels().size(), 2u);
}

} // namespace
} // namespace kalvor::test
