// The install flow against a hostile server: a download or a deletion that stays silent ends
// with a clear error, a cancel ends a silent download at once with or without the host's
// callback, a redirect to another address installs nothing, and a long error line is cut.
#include "support/EngineFixture.h"

#include "kalvor/KalvorAIEngine.h"
#include "net/AnswerLimits.h"
#include "platform/Utf16.h"
#include "support/EnginePeer.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace kalvor {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Engines of its own, made per test with shortened limits.
class InstallLimitsTest : public test::EngineFixture {
protected:
  size_t Calls = 0;
  bool HostCallback = true; // the engines made get the host's progress callback

  // The base class's SetUp is not called here, so each test makes its engine with MakeEngine. The
  // server starts with an empty model list, and a test that needs installed models resets it with
  // its own.
  void SetUp() override { Server.Reset("[]"); }

  // An engine whose download and deletion limits may be shortened.
  std::unique_ptr<TKalvorAIEngine>
  MakeEngine(std::chrono::milliseconds APullLimit = kPullSilenceLimit,
             std::chrono::milliseconds ADeleteLimit = kDeleteSilenceLimit) {
    TKalvorEngineSettings settings = ServerSettings();
    settings.PullSilenceLimit = APullLimit;
    settings.DeleteSilenceLimit = ADeleteLimit;
    auto engine = std::make_unique<TKalvorAIEngine>(settings);
    // The flag is read once, while the engine is made, so a test must set it before calling
    // MakeEngine. The lambda keeps a pointer to the fixture, so the engine must not outlive the
    // test.
    if (HostCallback)
      engine->SetProgressCallback([this](int32_t, int32_t, const std::u16string&) { ++Calls; }, 9);
    return engine;
  }

  size_t Posts() {
    size_t posts = 0;
    for (const auto& request : Server.Requests())
      posts += request.Method == "POST";
    return posts;
  }
};

TEST_F(InstallLimitsTest, SilentDownloadEndsWithAClearErrorAndTheFlowGoesOn) {
  auto engine = MakeEngine(300ms);
  // The two steps answer the same path in turn: the first holds the download of llama3.2 until the
  // 300 ms limit ends it, the second lets phi3 succeed.
  Server.Script(R"([{"path":"/api/pull","hold":true},)"
                R"({"path":"/api/pull","body":"{\"status\":\"success\"}\n"}])");
  TEnginePeer(*engine).SelectModels({u"llama3.2", u"phi3"});
  // The flow reports true although one download failed, so the result says nothing about single
  // models. The installed list and the last error have to be checked for that.
  EXPECT_TRUE(engine->ConfigurePython());
  ASSERT_EQ(TEnginePeer(*engine).InstalledModels().size(), 1u);
  EXPECT_EQ(TEnginePeer(*engine).InstalledModels()[0].ID, u"phi3");
  EXPECT_EQ(Posts(), 2u);

  // The error of a failed last download stays for the host.
  Server.Reset("[]");
  // phi3 from the first half would otherwise still be listed, and the check for an empty list
  // below would fail.
  TEnginePeer(*engine).SetInstalledModels({});
  // This time the server sends one status line and then falls silent. The limit therefore has to
  // run from the last data received, not just cover the wait for a first answer.
  Server.Script(R"([{"path":"/api/pull","chunks":[{"data":"{\"status\":\"verifying\"}\n"},)"
                R"({"data":"","gate":"never"}]}])");
  TEnginePeer(*engine).SelectModels({u"llama3.2"});
  EXPECT_TRUE(engine->ConfigurePython());
  EXPECT_TRUE(TEnginePeer(*engine).InstalledModels().empty());
  EXPECT_EQ(engine->GetLastEngineError(),
            u"Downloading llama3.2 failed: The server has sent nothing for 300 ms; the transfer "
            u"was stopped.");
}

TEST_F(InstallLimitsTest, SilentDeletionFailsAfterItsOwnLimit) {
  // The deletion limit alone is shortened, which shows that the two limits are set apart from each
  // other.
  auto engine = MakeEngine(kPullSilenceLimit, 1s);
  TEnginePeer(*engine).SetInstalledModels({{u"a:1", u"A 1"}, {u"b:2", u"B 2"}});
  Server.Reset(R"(["a:1","b:2"])");
  // One held step for two deletions: neither a:1 nor b:2 is selected below, so both are to go, and
  // the first one asked for meets the silence.
  Server.Script(R"([{"path":"/api/delete","hold":true}])");
  TEnginePeer(*engine).SelectModels({u"phi3"});
  Server.Script(R"([{"path":"/api/pull","body":"{\"status\":\"success\"}\n"}])");
  EXPECT_TRUE(engine->ConfigurePython());
  // The silent one stays listed, the next one is deleted, the download follows.
  std::vector<std::u16string> ids;
  for (const auto& entry : TEnginePeer(*engine).InstalledModels())
    ids.push_back(entry.ID);
  // b:2 is the entry left over, so the held step met it first: the deletions run from the end of
  // the list. Deleting front to back would leave a:1 here instead.
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"b:2", u"phi3"}));
}

TEST_F(InstallLimitsTest, CancelEndsASilentDownloadWithinASecond) {
  struct TCase {
    const char* Name;
    bool HostCallback;
  };
  static const TCase cases[] = {{"with the host's callback", true},
                                {"without the host's callback", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset("[]");
    HostCallback = c.HostCallback;
    auto engine = MakeEngine();
    Server.Script(R"([{"path":"/api/pull","hold":true}])");
    // Two models are selected so that a flow which went on after the cancel would show up as a
    // second POST.
    TEnginePeer(*engine).SelectModels({u"llama3.2", u"phi3"});
    // The host thread writes both variables and the test reads them after join, so they need no
    // lock.
    bool result = false;
    TClock::time_point ended;
    std::thread host([&] {
      result = engine->ConfigurePython();
      ended = TClock::now();
    });
    // The cancel has to hit a download under way, so the test waits until the server has the
    // request. This is an EXPECT because leaving the test early with the thread still joinable
    // would terminate the program.
    EXPECT_EQ(Server.WaitForRequests(1, 10000).size(), 1u);
    // Taken before the cancel call, while the end is taken on the host thread. The latency thus
    // includes the call itself but not the wake-up after join.
    const TClock::time_point cancelled = TClock::now();
    EXPECT_TRUE(engine->CancelConfigurationTask());
    host.join();
    EXPECT_TRUE(result);
    EXPECT_TRUE(TEnginePeer(*engine).InstalledModels().empty());
    EXPECT_EQ(Posts(), 1u); // the flow stopped: no second download
    const auto latency = std::chrono::duration_cast<std::chrono::microseconds>(ended - cancelled);
    EXPECT_LT(latency, 1000ms);
    // Each case has its own key, since a later value recorded under the same key would replace the
    // earlier one.
    RecordProperty(c.HostCallback ? "cancel_latency_us_callback" : "cancel_latency_us_no_callback",
                   std::to_string(latency.count()));
    std::cout << "  " << c.Name << ": the flow ended " << latency.count()
              << " us after the cancel\n";
  }
}

TEST_F(InstallLimitsTest, RedirectToAnotherAddressInstallsNothing) {
  const std::string hostPort = Server.HostPort();
  const std::string otherPort = "http://127.0.0.1:1/api/pull";
  const std::string otherHost =
      "http://localhost:" + hostPort.substr(hostPort.find(':') + 1) + "/api/pull";
  for (const std::string& location : {otherPort, otherHost}) {
    SCOPED_TRACE(location);
    Server.Reset("[]");
    auto engine = MakeEngine();
    // The second step would answer a followed redirect that came back to this server with a
    // success, so following it would show as an installed model and a second POST. A 307 keeps the
    // method, so the repeat would be a POST too.
    Server.Script(R"([{"path":"/api/pull","status":307,"headers":{"Location":")" + location +
                  R"("}},{"path":"/api/pull","body":"{\"status\":\"success\"}\n"}])");
    TEnginePeer(*engine).SelectModels({u"llama3.2"});
    EXPECT_TRUE(engine->ConfigurePython());
    EXPECT_TRUE(TEnginePeer(*engine).InstalledModels().empty());
    EXPECT_EQ(Posts(), 1u);
    EXPECT_EQ(engine->GetLastEngineError(),
              u"Downloading llama3.2 failed: The server redirected the request to another address "
              u"(" +
                  Utf8ToUtf16(location) + u"); the redirect was not followed.");
  }
}

TEST_F(InstallLimitsTest, LongErrorLineIsCut) {
  auto engine = MakeEngine();
  const std::string text(10000, 'e');
  // The error comes as a line of the answer's body, not as an HTTP error status, so it takes the
  // path of the streamed status lines.
  Server.Script(R"([{"path":"/api/pull","body":"{\"error\":\")" + text + R"(\"}\n"}])");
  TEnginePeer(*engine).SelectModels({u"llama3.2"});
  EXPECT_TRUE(engine->ConfigurePython());
  EXPECT_TRUE((TEnginePeer(*engine).LastErrorKind() == TFailureKind::ServerError));
  EXPECT_EQ(engine->GetLastEngineError(), CutText(Utf8ToUtf16(text), kMaxQuotedErrorChars));
  // Checks the length without relying on CutText: the cut text is one unit longer than the limit.
  EXPECT_EQ(engine->GetLastEngineError().size(), kMaxQuotedErrorChars + 1);
}

} // namespace
} // namespace kalvor
