// Every request for a model carries the context chosen for it, so the server never reloads the
// model back and forth: what runs when the model is first asked about (ps), grown to fit a long
// request up to the model's own limit (show), never smaller. With nothing running and only
// short requests, no context size is sent.
#include "ReplySteps.h"
#include "support/EngineFixture.h"

#include "kalvor/server/KalvorApi.h"
#include "kalvor/server/ServerClient.h"
#include "kalvor/text/ContextWindow.h"

namespace kalvor::test {
namespace {

// About 6,700 tokens by the estimate: with an answer of the same length past 4,096.
const std::u16string kLongText(20000, u'a');

std::string PsStep(const std::string& AModel, long long AContext) {
  return ReplyStep("/api/ps", 200,
                   R"({"models":[{"name":")" + AModel + R"(","model":")" + AModel +
                       R"(","context_length":)" + std::to_string(AContext) + "}]}");
}

std::string ShowStep(int AContext) {
  return ReplyStep("/api/show", 200,
                   R"({"model_info":{"general.architecture":"llama","llama.context_length":)" +
                       std::to_string(AContext) + "}}");
}

class ContextWindowTest : public EngineFixture {
protected:
  // Translates AText and returns the paths asked, in order, and the num_ctx sent.
  std::vector<std::string> Translate(const std::u16string& AText, std::string& ANumCtx) {
    std::u16string answer;
    EXPECT_TRUE(Engine->TranslateText(AText, u"EN", u"DE", u"", answer))
        << Narrow(Engine->GetLastEngineError());
    std::vector<std::string> paths;
    ANumCtx.clear();
    for (const auto& request : Server.Requests()) {
      paths.push_back(request.Path);
      const size_t at = request.Body.find("\"num_ctx\":");
      if (request.Path == "/api/chat" && at != std::string::npos)
        ANumCtx = request.Body.substr(at + 10, request.Body.find_first_of(",}", at) - at - 10);
    }
    return paths;
  }
};

TEST_F(ContextWindowTest, Estimate) {
  EXPECT_EQ(EstimatedTokens(u""), 0);
  EXPECT_EQ(EstimatedTokens(u"abc"), 1);
  EXPECT_EQ(EstimatedTokens(u"abcd"), 2);
  EXPECT_EQ(EstimatedTokens(u"\u65E5\u672C\u8A9E"), 3); // beyond ASCII: a token a unit
  EXPECT_EQ(NextPowerOfTwo(4097), 8192);
  EXPECT_EQ(NextPowerOfTwo(8192), 8192);
}

TEST_F(ContextWindowTest, WhatTheServerSaysDecides) {
  const std::string chat = ReplyStep("/api/chat", 200, R"({"message":{"content":"ok"}})");
  struct TCase {
    const char* Name;
    std::string Steps;
    std::vector<std::string> Paths;
    std::string NumCtx; // empty: none sent
  } cases[] = {
      {"nothing known: the next power of two",
       "[" + chat + "]",
       {"/api/ps", "/api/show", "/api/chat"},
       "16384"},
      {"capped at the model's own length",
       "[" + ShowStep(8192) + "," + chat + "]",
       {"/api/ps", "/api/show", "/api/chat"},
       "8192"},
      {"the running context already fits, and is kept",
       "[" + PsStep("llama3.2:latest", 32768) + "," + chat + "]",
       {"/api/ps", "/api/chat"},
       "32768"},
      {"never below what the model runs with",
       "[" + PsStep("llama3.2", 8192) + "," + ShowStep(8192) + "," + chat + "]",
       {"/api/ps", "/api/show", "/api/chat"},
       "8192"},
      {"another model running does not count",
       "[" + PsStep("mistral:latest", 65536) + "," + ShowStep(131072) + "," + chat + "]",
       {"/api/ps", "/api/show", "/api/chat"},
       "16384"},
      {"a running context no model has is not sent back",
       "[" + PsStep("llama3.2:latest", 9223372036854775807LL) + "," + ShowStep(131072) + "," +
           chat + "]",
       {"/api/ps", "/api/show", "/api/chat"},
       "16384"},
      {"a running context just past what any model has",
       "[" + PsStep("llama3.2:latest", 16777217) + "," + ShowStep(131072) + "," + chat + "]",
       {"/api/ps", "/api/show", "/api/chat"},
       "16384"},
      {"the largest running context a model can have, written as an integer",
       "[" + PsStep("llama3.2:latest", 16777216) + "," + chat + "]",
       {"/api/ps", "/api/chat"},
       "16777216"},
      {"questions refused",
       R"([{"path":"/api/ps","close":true},{"path":"/api/show","status":500,"body":"x"},)" + chat +
           "]",
       {"/api/ps", "/api/show", "/api/chat"},
       "16384"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    Server.Script(c.Steps);
    std::string numCtx;
    EXPECT_EQ(Translate(kLongText, numCtx), c.Paths);
    EXPECT_EQ(numCtx, c.NumCtx);
  }
}

TEST_F(ContextWindowTest, ShortRequestsKeepWhatRuns) {
  const std::string chat = ReplyStep("/api/chat", 200, R"({"message":{"content":"ok"}})");
  struct TCase {
    const char* Name;
    std::string Steps;
    std::string NumCtx; // empty: none sent
  } cases[] = {
      {"nothing runs", "[" + chat + "]", ""},
      {"running with the default", "[" + PsStep("llama3.2:latest", 4096) + "," + chat + "]", ""},
      {"running larger", "[" + PsStep("llama3.2:latest", 32768) + "," + chat + "]", "32768"},
      {"another model runs larger", "[" + PsStep("mistral:latest", 32768) + "," + chat + "]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    Server.Script(c.Steps);
    std::string numCtx;
    EXPECT_EQ(Translate(u"Hello world", numCtx),
              (std::vector<std::string>{"/api/ps", "/api/chat"}));
    EXPECT_EQ(numCtx, c.NumCtx);
  }
}

TEST_F(ContextWindowTest, AContextOnceChosenIsCarriedByEveryRequestAndNeverShrinks) {
  const std::string chat = ReplyStep("/api/chat", 200, R"({"message":{"content":"ok"}})");
  Server.Script("[" + chat + "," + ShowStep(131072) + "," + chat + "," + chat + "," +
                ReplyStep("/api/generate", 200, R"({"response":"ok"})") + "]");
  std::string numCtx;
  EXPECT_EQ(Translate(u"short", numCtx), (std::vector<std::string>{"/api/ps", "/api/chat"}));
  EXPECT_EQ(numCtx, "");
  Translate(kLongText, numCtx);
  EXPECT_EQ(numCtx, "16384");
  Translate(u"short again", numCtx);
  EXPECT_EQ(numCtx, "16384");
  std::u16string answer;
  ASSERT_TRUE(Engine->GenerateText(u"free-form", u"", answer));
  EXPECT_NE(LastRequest().Body.find(R"("options":{"num_ctx":16384})"), std::string::npos)
      << LastRequest().Body;
  // What runs is asked once; the model's limit once, when a request first needs more.
  std::vector<std::string> paths;
  for (const auto& request : Server.Requests())
    paths.push_back(request.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/api/ps", "/api/chat", "/api/ps", "/api/show",
                                             "/api/chat", "/api/chat", "/api/generate"}));
}

TEST_F(ContextWindowTest, WithoutTheModelsLimitAtMost131072) {
  const std::string chat = ReplyStep("/api/chat", 200, R"({"message":{"content":"ok"}})");
  struct TCase {
    const char* Name;
    size_t Length;
    std::string Show;
    std::string NumCtx;
  } cases[] = {
      {"1 M characters, limit unknown", 1000000, R"({"path":"/api/show","status":500})", "131072"},
      {"10 M characters, limit unknown", 10000000, R"({"path":"/api/show","status":404})",
       "131072"},
      {"1 M characters, the model takes more", 1000000, ShowStep(1048576), "1048576"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    Server.Script("[" + c.Show + "," + chat + "]");
    std::string numCtx;
    Translate(std::u16string(c.Length, u'a'), numCtx);
    EXPECT_EQ(numCtx, c.NumCtx);
  }
}

TEST_F(ContextWindowTest, AMixedSessionLoadsTheModelOnceAndReloadsItAtMostOnce) {
  // The stand-in books every run of a model: with the request's num_ctx, else its default.
  Server.Reset(R"(["llama3.2:latest"])");
  Install({u"llama3.2:latest"});
  const std::u16string shortText = u"A short segment.";
  std::u16string answer;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(Engine->TranslateText(shortText, u"EN", u"DE", u"", answer))
        << Narrow(Engine->GetLastEngineError());
    ASSERT_TRUE(Engine->TranslateText(kLongText, u"EN", u"DE", u"", answer))
        << Narrow(Engine->GetLastEngineError());
    ASSERT_TRUE(Engine->GenerateText(u"free-form", u"", answer));
    ASSERT_TRUE(Engine->GenerateText(kLongText, u"", answer));
    Engine->StartComplexAction(u"");
    Engine->AddInput(u"a message", u"");
    ASSERT_TRUE(Engine->ExecComplexAction(answer));
  }
  const TModelRuns runs = Server.ModelRuns();
  EXPECT_EQ(runs.Loads, 1);
  EXPECT_EQ(runs.Reloads, 1); // growing once to fit the long segment
  EXPECT_EQ(runs.Running, (std::map<std::string, long long>{{"llama3.2:latest", 16384}}));
}

TEST_F(ContextWindowTest, TheModelIsAskedAboutOnce) {
  const std::string chat = ReplyStep("/api/chat", 200, R"({"message":{"content":"ok"}})");
  Server.Script("[" + ShowStep(131072) + "," + chat + "," + chat + "]");
  std::string numCtx;
  Translate(kLongText, numCtx);
  // Another segment: the same one would be answered from the translation memory.
  EXPECT_EQ(Translate(kLongText + u" Again.", numCtx),
            (std::vector<std::string>{"/api/ps", "/api/show", "/api/chat", "/api/chat"}));
  EXPECT_EQ(numCtx, "16384");
}

TEST_F(ContextWindowTest, LongGenerationAsksToo) {
  Server.Script(Steps(ReplyStep("/api/generate", 200, R"({"response":"ok"})")));
  std::u16string answer;
  ASSERT_TRUE(Engine->GenerateText(kLongText, u"", answer));
  const auto request = LastRequest();
  EXPECT_NE(request.Body.find(R"("options":{"num_ctx":16384})"), std::string::npos) << request.Body;
}

// The two questions on their own, with a clock the test moves: a question that hangs, drips or
// fails ends within its time limit and is not asked again about that model for ten minutes.
class ContextQuestionsTest : public EngineFixture {
protected:
  TContextClock::time_point Now{};
  std::atomic<bool> Stop{false};
  std::unique_ptr<TServerClient> Client;
  std::unique_ptr<TContextWindow> Window;

  void MakeWindow() {
    TServerClientSettings settings;
    TServerAddress address = TServerAddress::Default();
    address.BaseURL = Wide(Server.BaseURL());
    settings.Address = address;
    Window.reset();
    Client = std::make_unique<TServerClient>(settings);
    Window = std::make_unique<TContextWindow>(*Client, Stop, [this] { return Now; });
  }

  size_t Asked(const std::string& APath) {
    size_t count = 0;
    for (const auto& request : Server.Requests())
      count += request.Path == APath;
    return count;
  }
};

// A running context the answer would give, had it been read whole before the limit.
const std::string kRunningAnswer =
    R"({"models":[{"name":"llama3.2:latest","model":"llama3.2:latest","context_length":32768}]})";

TEST_F(ContextQuestionsTest, AFailedQuestionIsNotAskedAgainForTenMinutes) {
  const std::string drip = R"({"delay_ms":700,"data":" "})";
  struct TCase {
    const char* Name;
    std::string Path;
    std::string Step;
    int64_t Needed; // enough to ask for the model's limit (show) too
  } cases[] = {
      {"ps held", "/api/ps", R"({"path":"/api/ps","hold":true})", 100},
      {"ps dripping a byte at a time past the limit", "/api/ps",
       R"({"path":"/api/ps","chunks":[)" + drip + "," + drip + "," + drip + "," + drip + "," +
           drip + R"(,{"data_b64":")" + Base64(kRunningAnswer) + R"("}]})",
       100},
      {"ps cut", "/api/ps", R"({"path":"/api/ps","close":true})", 100},
      {"show held", "/api/show", R"({"path":"/api/show","hold":true})", 20000},
      {"show dripping", "/api/show",
       R"({"path":"/api/show","chunks":[)" + drip + "," + drip + "," + drip + "," + drip + "," +
           drip + R"(,{"data":"{\"model_info\":{\"llama.context_length\":8192}}"}]})",
       20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset();
    MakeWindow();
    Server.Script("[" + c.Step + "]");
    const std::optional<int64_t> first = Window->ContextFor(u"llama3.2", c.Needed);
    // Nothing was learnt: what the dripping answer held never counts.
    EXPECT_EQ(first,
              c.Needed > kDefaultContextTokens ? std::optional<int64_t>(32768) : std::nullopt);
    EXPECT_EQ(Asked(c.Path), 1u);
    // The next segment, a minute later, goes on without asking.
    Now += std::chrono::minutes(1);
    Window->ContextFor(u"llama3.2", c.Needed * 2);
    EXPECT_EQ(Asked(c.Path), 1u);
    // After ten minutes the question is asked again, and the answer counts.
    Now += kFailedQuestionPause;
    Window->ContextFor(u"llama3.2", c.Needed * 8);
    EXPECT_EQ(Asked(c.Path), 2u);
  }
}

TEST_F(ContextQuestionsTest, AnotherModelIsStillAsked) {
  MakeWindow();
  Server.Script(R"([{"path":"/api/ps","close":true}])");
  Window->ContextFor(u"llama3.2", 100);
  Window->ContextFor(u"qwen2:7b", 100);
  EXPECT_EQ(Asked("/api/ps"), 2u);
}

} // namespace
} // namespace kalvor::test
