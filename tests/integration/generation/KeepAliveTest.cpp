// The keep-alive time against the scripted server: every request that runs a model carries it in
// the form the server reads (a duration as a string, seconds as a number), none when it is not
// set or on the OpenAI-compatible API, and a value of neither form fails before anything is sent.
#include "ReplySteps.h"
#include "support/EngineFixture.h"

namespace kalvor::test {
namespace {

class KeepAliveTest : public EngineFixture {
protected:
  void StartWith(const std::u16string& AKeepAlive, TServerApiKind AApi = TServerApiKind::Kalvor) {
    Server.Reset(R"(["llama3.2:latest","llava:latest"])");
    TKalvorEngineSettings settings = ServerSettings(u"kalvor", AApi);
    settings.Api = AApi;
    settings.KeepAlive = AKeepAlive;
    StartEngine(settings);
    Install({u"llama3.2:latest", u"llava:latest"});
  }

  // Generation, the complex action, an image and a translation, each answered by the server's
  // echo or the script.
  void RunEveryKind() {
    std::u16string out;
    EXPECT_TRUE(Engine->GenerateText(u"Say hi", u"", out)) << Narrow(Engine->GetLastEngineError());
    Engine->StartComplexAction(u"");
    Engine->AddInput(u"Say hi", u"");
    EXPECT_TRUE(Engine->ExecComplexAction(out)) << Narrow(Engine->GetLastEngineError());
    EXPECT_TRUE(Engine->GenerateTextFromImage(u"What is it?", u"Model=llava", u"iVBORw0K", out))
        << Narrow(Engine->GetLastEngineError());
    EXPECT_TRUE(Engine->TranslateText(u"Hello", u"EN", u"DE", u"", out))
        << Narrow(Engine->GetLastEngineError());
  }
};

TEST_F(KeepAliveTest, EveryRequestThatRunsAModelCarriesIt) {
  struct TCase {
    std::u16string Value;
    std::string Member; // as sent; empty: no member
  } cases[] = {
      {u"30m", R"("keep_alive":"30m")"}, {u"1h30m", R"("keep_alive":"1h30m")"},
      {u"90s", R"("keep_alive":"90s")"}, {u"-5m", R"("keep_alive":"-5m")"},
      {u"600", R"("keep_alive":600)"},   {u"-1", R"("keep_alive":-1)"},
      {u"0", R"("keep_alive":0)"},       {u"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Value));
    StartWith(c.Value);
    RunEveryKind();
    const auto requests = WithoutContextQuestions(Server.Requests());
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests) {
      SCOPED_TRACE(request.Path);
      if (c.Member.empty())
        EXPECT_EQ(request.Body.find("keep_alive"), std::string::npos) << request.Body;
      else
        // Beside the options, not in them.
        EXPECT_NE(request.Body.find("}," + c.Member + ","), std::string::npos) << request.Body;
    }
  }
}

TEST_F(KeepAliveTest, TheOpenAiCompatibleApiGetsNone) {
  StartWith(u"30m", TServerApiKind::OpenAi);
  std::string steps = "[";
  for (int i = 0; i < 4; ++i)
    steps += (i ? "," : "") + ReplyStep("/v1/chat/completions", 200,
                                        R"({"choices":[{"message":{"content":"Hallo"}}]})");
  Server.Script(steps + "]");
  RunEveryKind();
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  for (const auto& request : requests)
    EXPECT_EQ(request.Body.find("keep_alive"), std::string::npos) << request.Body;
}

TEST_F(KeepAliveTest, AValueOfNeitherFormFailsBeforeAnythingIsSent) {
  for (const char16_t* value : {u"forever", u"30 m", u"1e3"}) {
    SCOPED_TRACE(Narrow(value));
    StartWith(value);
    const std::u16string error = u"The keep-alive time \"" + std::u16string(value) +
                                 u"\" set in KALVOR_KEEP_ALIVE cannot be read: use a duration "
                                 u"such as \"30m\" or \"1h30m\", or a whole number of seconds "
                                 u"such as \"600\" (\"-1\": always).";
    std::u16string out;
    EXPECT_FALSE(Engine->GenerateText(u"Say hi", u"", out));
    EXPECT_EQ(Engine->GetLastEngineError(), error);
    EXPECT_FALSE(Engine->TranslateText(u"Hello", u"EN", u"DE", u"", out));
    EXPECT_EQ(Engine->GetLastEngineError(), error);
    EXPECT_FALSE(Engine->CheckConnection());
    EXPECT_EQ(Engine->GetLastEngineError(), error);
    EXPECT_TRUE(Server.Requests().empty());
  }
}

} // namespace
} // namespace kalvor::test
