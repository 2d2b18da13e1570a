// The engine against the scripted server: process check, listing, connection and configuration
// checks, the server launch and the background listing.
#include "LaunchProbe.h"
#include "support/TestText.h"

#include "support/EngineFixture.h"

#include "kalvor/KalvorAIEngine.h"
#include "net/AnswerLimits.h"
#include "platform/Process.h"
#include "support/EnginePeer.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

namespace kalvor {
namespace {

using test::Wide;

// Engines of its own, made per test for a server program or address.
class ConnectionTest : public test::EngineFixture {
protected:
  // Clears the requests recorded so far, since many tests below compare the exact number of
  // requests.
  void SetUp() override { Server.Reset(); }

  // The program name decides the process check: kalvor is found running, kalvor-absent is not.
  // Tests pick the outcome of that check through this argument alone.
  std::unique_ptr<TKalvorAIEngine> MakeEngine(const std::u16string& AProgram = u"kalvor",
                                              const std::u16string& ABaseURL = u"") {
    TKalvorEngineSettings settings = ServerSettings(AProgram);
    // An empty address means the scripted server's own address from ServerSettings stays in place.
    if (!ABaseURL.empty())
      settings.BaseURL = ABaseURL;
    return std::make_unique<TKalvorAIEngine>(settings);
  }
};

// Needs a running process with kalvor's image name. The two negative cases are cut short, one in
// the program name and one in the extension, so a prefix or substring comparison would pass the
// first two lines and fail here.
TEST_F(ConnectionTest, ProcessCheckMatchesWholeImageNameIgnoringCase) {
  EXPECT_TRUE(IsProcessRunning(ExecutableImageName(u"kalvor")));
  EXPECT_TRUE(IsProcessRunning(ExecutableImageName(u"KALVOR")));
  EXPECT_FALSE(IsProcessRunning(ExecutableImageName(u"kalvo")));
  EXPECT_FALSE(IsProcessRunning(u"kalvor.ex"));
}

// The first check fills the list and marks the catalogue loaded; after that, Configure and the
// second check answer from it. The tag latest is dropped from the display name, while 7b is kept
// and set off by a space.
TEST_F(ConnectionTest, FirstCheckListsModelsLaterChecksSendNothing) {
  Server.Reset(R"(["llama3.2:latest","qwen2:7b"])");
  auto engine = MakeEngine();
  ASSERT_TRUE(engine->CheckConnection());
  ASSERT_EQ(TEnginePeer(*engine).InstalledModels().size(), 2u);
  EXPECT_EQ(TEnginePeer(*engine).InstalledModels()[0].ID, u"llama3.2:latest");
  EXPECT_EQ(TEnginePeer(*engine).InstalledModels()[0].DisplayName, u"Llama 3.2");
  EXPECT_EQ(TEnginePeer(*engine).InstalledModels()[1].DisplayName, u"Qwen2 7b");
  EXPECT_TRUE(TEnginePeer(*engine).Catalogue().Loaded());
  EXPECT_TRUE(engine->Configure());
  EXPECT_TRUE(engine->CheckConnection());

  const auto requests = Server.Requests();
  // Three calls were made but one request arrived, which shows that the later two used the loaded
  // list.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "GET");
  EXPECT_EQ(requests[0].Path, "/api/tags");
  EXPECT_EQ(requests[0].Body, "");
  EXPECT_EQ(requests[0].Headers.at("accept"), "application/json");
  EXPECT_EQ(requests[0].Headers.at("accept-charset"), "UTF-8");
  EXPECT_EQ(requests[0].Headers.at("user-agent"), "CorvantaAIClient");
}

TEST_F(ConnectionTest, AListingReplacesTheListForTheNextLookup) {
  Server.Reset(R"(["llama3.2:latest","qwen2:7b"])");
  auto engine = MakeEngine();
  TEnginePeer peer(*engine);
  peer.SetInstalledModels({{u"old", u"Old"}});
  // The index of the list before the listing is built and in use.
  ASSERT_TRUE(peer.IsModelInstalled(u"old"));
  // The listing must also discard the lookup index built just above. With a stale index, old would
  // still be found and qwen2:7b would not, although the list itself was right.
  ASSERT_TRUE(engine->CheckConnection());
  EXPECT_FALSE(peer.IsModelInstalled(u"old"));
  EXPECT_TRUE(peer.IsModelInstalled(u"qwen2:7b"));
  // A name without a tag resolves to the installed entry tagged latest.
  EXPECT_EQ(engine->ResolveModel(u"llama3.2"), u"llama3.2:latest");
}

TEST_F(ConnectionTest, NoServerProcessEmptiesTheList) {
  Server.Reset(R"(["old"])");
  auto engine = MakeEngine(u"kalvor-absent");
  // Fills the list without the process check, which would fail for this program. This is also the
  // single request counted at the end.
  ASSERT_TRUE(TEnginePeer(*engine).FillModels(false));
  ASSERT_TRUE(TEnginePeer(*engine).Catalogue().Loaded());
  // The process check comes before the shortcut for a loaded list: the catalogue is loaded here
  // and the call still fails, dropping both the flag and the models.
  EXPECT_FALSE(engine->CheckConnection());
  EXPECT_FALSE(TEnginePeer(*engine).Catalogue().Loaded());
  EXPECT_TRUE(TEnginePeer(*engine).InstalledModels().empty());
  EXPECT_TRUE(engine->IsConfigurable());
  // The check itself asks the server nothing.
  EXPECT_EQ(Server.Requests().size(), 1u);
}

TEST_F(ConnectionTest, UnreachableServerFailsAndKeepsTheList) {
  // The process check passes for this program, so the failure comes from the transfer. The test
  // relies on nothing listening at that loopback port.
  auto engine = MakeEngine(u"kalvor", u"http://127.0.0.1:9/api");
  TEnginePeer(*engine).SetInstalledModels({{u"old", u"Old"}});
  EXPECT_FALSE(engine->CheckConnection());
  EXPECT_FALSE(TEnginePeer(*engine).Catalogue().Loaded());
  // Unlike a missing process, a failed transfer leaves the earlier models usable; the unset loaded
  // flag keeps them from counting as a fresh listing.
  EXPECT_EQ(TEnginePeer(*engine).InstalledModels().size(), 1u);
  EXPECT_FALSE(engine->GetLastEngineError().empty());
}

// Separates answers that count from failed transfers. An answer that arrives replaces the list,
// even when it is unreadable or a 404 and the new list is empty. An empty body, a 500 or a cut
// connection fails the check and leaves the old list untouched.
TEST_F(ConnectionTest, TagsAnswersOfEveryShape) {
  struct TCase {
    const char* Name;
    // One scripted answer as JSON; null stands for the deeply nested body, which is built in the
    // loop.
    const char* Step;
    bool Result;
    bool Loaded;
    // The ids expected afterwards, in order. The single id old means that the list was not
    // replaced.
    std::vector<std::u16string> IDs;
  } cases[] = {
      {"empty body", R"({"path":"/api/tags","body":""})", false, false, {u"old"}},
      {"empty object", R"({"path":"/api/tags","body":"{}"})", true, true, {}},
      {"not JSON", R"({"path":"/api/tags","body":"<html>"})", true, true, {}},
      {"models not an array", R"({"path":"/api/tags","body":"{\"models\":5}"})", true, true, {}},
      // One entry that cannot be read never hides the others.
      {"element without name",
       R"({"path":"/api/tags","body":"{\"models\":[{\"name\":\"a\"},{\"size\":1},{\"name\":\"c\"}]}"})",
       true,
       true,
       {u"a", u"c"}},
      {"lone surrogate in a name",
       R"({"path":"/api/tags","body":"{\"models\":[{\"name\":\"a\\ud800\"},{\"name\":\"b\"}]}"})",
       true,
       true,
       {u"a\uFFFD", u"b"}},
      {"name not a string",
       R"({"path":"/api/tags","body":"{\"models\":[{\"name\":7}]}"})",
       true,
       true,
       {}},
      {"invalid UTF-8 and escapes",
       R"({"path":"/api/tags","body_b64":"eyJtb2RlbHMiOlt7Im5hbWUiOiJ4/3lcdTAwM2MifV19"})",
       true,
       true,
       {u"x\uFFFDy<"}},
      {"404 with error",
       R"({"path":"/api/tags","status":404,"body":"{\"error\":\"nope\"}"})",
       true,
       true,
       {}},
      {"500",
       R"({"path":"/api/tags","status":500,"body":"{\"error\":\"down\"}"})",
       false,
       false,
       {u"old"}},
      {"cut mid-body",
       R"({"path":"/api/tags","body":"{\"models\":[]}","cut_after":3})",
       false,
       false,
       {u"old"}},
      {"deeply nested", nullptr, true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset();
    if (c.Step) {
      // A script is an array of steps, so the single step is wrapped in brackets.
      Server.Script(std::string("[") + c.Step + "]");
    } else {
      // 100000 opening and as many closing brackets: a parser that recursed without a depth limit
      // could run out of stack. The expected outcome is that of any unreadable answer, an empty
      // list and a successful check.
      const std::string nested = std::string(100000, '[') + std::string(100000, ']');
      Server.Script(R"([{"path":"/api/tags","body":")" + nested + "\"}]");
    }
    // Each case needs a new engine, because a catalogue loaded by the case before would answer
    // without a request. The seeded entry makes an emptied list distinguishable from one left
    // alone.
    auto engine = MakeEngine();
    TEnginePeer(*engine).SetInstalledModels({{u"old", u"Old"}});
    EXPECT_EQ(engine->CheckConnection(), c.Result);
    EXPECT_EQ(TEnginePeer(*engine).Catalogue().Loaded(), c.Loaded);
    std::vector<std::u16string> ids;
    for (const auto& entry : TEnginePeer(*engine).InstalledModels())
      ids.push_back(entry.ID);
    EXPECT_EQ(ids, c.IDs);
  }
}

// An empty listing proves the connection but gives nothing to work with, so CheckConnection
// succeeds on the same engine for which IsConfigured fails.
TEST_F(ConnectionTest, IsConfiguredNeedsAtLeastOneModel) {
  Server.Reset("[]");
  auto engine = MakeEngine();
  EXPECT_FALSE(engine->IsConfigured());
  EXPECT_TRUE(engine->CheckConnection());

  Server.Reset(R"(["llama3.2:latest"])");
  auto second = MakeEngine();
  EXPECT_TRUE(second->IsConfigured());
}

TEST_F(ConnectionTest, IsConfiguredLaunchesTheServerOnceAndChecksAgainAtOnce) {
  // Prepared before the engine exists, so that the log is in place when IsConfigured launches the
  // probe.
  const std::string log = test::PrepareLaunchProbe();
  // The probe only records its launch; the process check keeps looking for a server that is not
  // there, so the check right after the launch fails as it would while a server starts up.
  auto engine = std::make_unique<TKalvorAIEngine>(
      TKalvorEngineSettings{Wide(Server.BaseURL()), u"kalvor-absent", u"kalvor-probe"});
  EXPECT_FALSE(engine->IsConfigured());
  // The launched process runs on its own, hence the wait of up to ten seconds. The text must match
  // in full: one line, holding the argument serve, stands for one launch.
  EXPECT_EQ(test::WaitForProbeLog(log, 10000), "serve\n");
  // Both process checks failed, before and after the launch, so the server was never contacted.
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(ConnectionTest, NeededAppFollowsTheRegisteredLanguage) {
  auto engine = MakeEngine();
  std::u16string uri, message;
  // No language is registered yet, and the 7 passed here does not select one: the message is
  // English. Comparing rfind from position 0 with 0 is a test for a prefix.
  EXPECT_TRUE(engine->IsNeededAppInstalled(7, uri, message));
  EXPECT_EQ(uri.rfind(u"https://", 0), 0u);
  EXPECT_EQ(message.rfind(u"This extension requires installation", 0), 0u);
  // Registers the language even though the callback is null. From here on it outweighs the
  // argument, so the next call passes 9 and still gets the German text.
  engine->SetProgressCallback(nullptr, 7);
  EXPECT_TRUE(engine->IsNeededAppInstalled(9, uri, message));
  EXPECT_EQ(message.rfind(u"Diese Erweiterung erfordert", 0), 0u);

  auto absent = MakeEngine(u"kalvor-absent");
  EXPECT_FALSE(absent->IsNeededAppInstalled(9, uri, message));
}

TEST_F(ConnectionTest, InitListsInTheBackgroundAndReturnsAtOnce) {
  // The gate holds the answer back until the test releases it, so the state during the listing can
  // be examined without depending on timing.
  Server.Script(
      R"([{"path":"/api/tags","gate":"tags","body":"{\"models\":[{\"name\":\"phi3:latest\"}]}"}])");
  auto engine = MakeEngine();
  EXPECT_TRUE(engine->Init());
  EXPECT_TRUE(TEnginePeer(*engine).Catalogue().IsListingInFlight());
  // Makes sure the request has reached the server, so the empty id list below is seen during a
  // listing and not before one.
  Server.WaitForRequests(1, 10000);
  EXPECT_EQ(engine->SupportedModelIDs(), u"");
  // Must precede the wait below, which would otherwise wait for an answer that the gate is
  // holding.
  Server.ReleaseGate("tags");
  TEnginePeer(*engine).Catalogue().WaitForBackgroundListing();
  EXPECT_EQ(engine->SupportedModelIDs(), u"phi3:latest");
  EXPECT_TRUE(TEnginePeer(*engine).Catalogue().Loaded());
  // The background listing counts as loaded, so this check adds no request.
  EXPECT_TRUE(engine->CheckConnection());
  EXPECT_EQ(Server.Requests().size(), 1u);
}

TEST_F(ConnectionTest, EngineDestroyedWhileListingIsInFlight) {
  Server.Script(R"([{"path":"/api/tags","gate":"late"}])");
  {
    auto engine = MakeEngine();
    engine->Init();
    // The listing has taken the only scripted step before the engine goes out of scope. The gate
    // is still closed then, so a destructor that waited for the answer would be stuck until the
    // listing gave up.
    Server.WaitForRequests(1, 10000);
  }
  Server.ReleaseGate("late");
  // A new engine on the same state works normally while the old listing finishes on its own.
  auto engine = MakeEngine();
  EXPECT_TRUE(engine->CheckConnection());
}

TEST_F(ConnectionTest, CancelWithoutTransferDoesNothing) {
  Server.Reset(R"(["llama3.2:latest"])");
  auto engine = MakeEngine();
  // Cancelling while idle reports success and must leave no mark behind that would stop the next
  // transfer, which the check after it would reveal.
  EXPECT_TRUE(engine->CancelExecTask());
  EXPECT_TRUE(engine->CheckConnection());
}

} // namespace
} // namespace kalvor

namespace kalvor {
namespace {

TEST_F(ConnectionTest, InitWhileAListingIsUnderWayStartsNoOther) {
  Server.Script(R"([{"path":"/api/tags","gate":"tags","body":"{\"models\":[{\"name\":\"a\"}]}"}])");
  auto engine = MakeEngine();
  // The answer is gated, so all fifty calls fall within one listing. Each reports success, yet
  // only one request may result.
  for (int i = 0; i < 50; ++i)
    EXPECT_TRUE(engine->Init());
  Server.WaitForRequests(1, 10000);
  Server.ReleaseGate("tags");
  TEnginePeer(*engine).Catalogue().WaitForBackgroundListing();
  EXPECT_EQ(engine->SupportedModelIDs(), u"a");
  EXPECT_EQ(Server.Requests().size(), 1u);
  // Once the answer is in, Init lists again.
  EXPECT_TRUE(engine->Init());
  TEnginePeer(*engine).Catalogue().WaitForBackgroundListing();
  EXPECT_EQ(Server.Requests().size(), 2u);
}

// The server takes the listing and answers only after the limit: a listing that waited for it
// would succeed with the late model.
constexpr char kLateListing[] =
    R"([{"path":"/api/tags","delay_ms":5000,"body":"{\"models\":[{\"name\":\"late:1b\"}]}"}])";

// Sets the limit for listings the host waits for apart from the one for background listings, so a
// test can shorten one and leave the other at its default.
std::unique_ptr<TKalvorAIEngine> EngineWithListingLimits(const std::string& ABaseURL,
                                                         std::chrono::milliseconds ALimit,
                                                         std::chrono::milliseconds ABackground) {
  TKalvorEngineSettings settings{Wide(ABaseURL), u"kalvor"};
  settings.ListingSilenceLimit = ALimit;
  settings.BackgroundListingSilenceLimit = ABackground;
  return std::make_unique<TKalvorAIEngine>(settings);
}

TEST_F(ConnectionTest, SilentListingTheHostWaitsForFailsAfterItsLimit) {
  struct TCase {
    const char* Name;
    bool (TKalvorAIEngine::*Call)();
  } cases[] = {
      {"CheckConnection", &TKalvorAIEngine::CheckConnection},
      {"Configure", &TKalvorAIEngine::Configure},
      {"IsConfigured", &TKalvorAIEngine::IsConfigured},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset();
    Server.Script(kLateListing);
    // The answer takes 5000 ms and the limit is 300 ms. The background limit keeps its default, so
    // a failure at 300 ms shows that these calls use the foreground limit.
    auto engine = EngineWithListingLimits(Server.BaseURL(), std::chrono::milliseconds(300),
                                          kBackgroundListingSilenceLimit);
    EXPECT_FALSE(((*engine).*c.Call)());
    EXPECT_TRUE(TEnginePeer(*engine).LastErrorKind() == TFailureKind::TimedOut);
    EXPECT_EQ(engine->GetLastEngineError(),
              u"The server has sent nothing for 300 ms; the request was stopped.");
    EXPECT_TRUE(TEnginePeer(*engine).InstalledModels().empty());
    // A server that hangs is neither launched again nor asked a second time.
    EXPECT_EQ(Server.Requests().size(), 1u);
  }
}

TEST_F(ConnectionTest, SilentBackgroundListingEndsAfterItsLimit) {
  Server.Script(kLateListing);
  // The reverse of the test above: only the background limit is short.
  auto engine = EngineWithListingLimits(Server.BaseURL(), kListingSilenceLimit,
                                        std::chrono::milliseconds(300));
  EXPECT_TRUE(engine->Init());
  TEnginePeer(*engine).Catalogue().WaitForBackgroundListing();
  // The flag must be cleared after a failure too; while it is set, Init starts no new listing.
  EXPECT_FALSE(TEnginePeer(*engine).Catalogue().IsListingInFlight());
  EXPECT_TRUE(TEnginePeer(*engine).InstalledModels().empty());
  EXPECT_FALSE(TEnginePeer(*engine).Catalogue().Loaded());
}

TEST_F(ConnectionTest, HundredThousandModelsAreListed) {
  std::string models;
  for (int i = 0; i < 100000; ++i)
    models += (i ? ",\"m" : "[\"m") + std::to_string(i) + ":1b\"";
  Server.Reset(models + "]");
  auto engine = MakeEngine();
  ASSERT_TRUE(engine->CheckConnection());
  const auto& listed = TEnginePeer(*engine).Catalogue().Models();
  ASSERT_EQ(listed.size(), 100000u);
  // The last entry shows that the order is kept and that nothing was cut off at the end.
  EXPECT_EQ(listed.back().ID, u"m99999:1b");
  EXPECT_EQ(listed.back().DisplayName, u"M99999 1b");
}

// A name the host would read only up to an escaped NUL never reaches it; the entries around it
// are listed as usual.
TEST_F(ConnectionTest, NamesHoldingNulAreNotListed) {
  // The raw string keeps the escape as text, so the NUL comes into being only when the answer is
  // parsed. A check on the received bytes would not find it.
  Server.Reset(R"({"models":[{"name":"a:1"},{"name":"b\u0000c:1"},{"name":"\u0000"},)"
               R"({"name":"d:1"}]})");
  auto engine = MakeEngine();
  ASSERT_TRUE(engine->CheckConnection());
  EXPECT_EQ(engine->SupportedModelIDs(), u"a:1,d:1");
  EXPECT_EQ(engine->SupportedModelNames(), u"A 1,D 1");
  EXPECT_EQ(engine->GetOptsUI(9).find(u'\0'), std::u16string::npos);
}

// The host reads the ids as one text joined with ",": an id holding one is left out of the ids,
// the names and the options page, like a name holding NUL.
TEST_F(ConnectionTest, IdsHoldingACommaAreNotListed) {
  // With the second entry kept, the ids would read a:1,e,f:latest,d:1 and the host would split
  // them into four, two of which name no model.
  Server.Reset(R"({"models":[{"name":"a:1"},{"name":"e,f:latest"},{"name":","},{"name":"d:1"}]})");
  auto engine = MakeEngine();
  ASSERT_TRUE(engine->CheckConnection());
  EXPECT_EQ(engine->SupportedModelIDs(), u"a:1,d:1");
  EXPECT_EQ(engine->SupportedModelNames(), u"A 1,D 1");
  EXPECT_EQ(engine->GetOptsUI(9).find(u"e,f"), std::u16string::npos);
}

// Before any listing has been read, a request does not go to the fallback model: it waits for
// Init's listing, or lists, and with no listing at all sends the model the host named.
TEST_F(ConnectionTest, ARequestBeforeTheFirstListingGoesToTheModelAsked) {
  const std::string late =
      R"({"path":"/api/tags","delay_ms":300,"body":"{\"models\":[{\"name\":\"qwen2.5:7b\"}]}"})";
  const std::string lateOpenAi =
      R"({"path":"/v1/models","delay_ms":300,"body":"{\"data\":[{\"id\":\"qwen2.5:7b\"}]}"})";
  struct TCase {
    const char* Name;
    TServerApiKind Api;
    // Steps are used up in order; after them the server answers from the list given to Reset. One
    // closed connection therefore fails Init's listing and lets the next succeed, while two leave
    // the request without any listing.
    std::string Steps;
    bool Init;
    const char* Sent;
  } cases[] = {
      {"Init's listing still runs", TServerApiKind::Kalvor, "[" + late + "]", true, "qwen2.5:7b"},
      {"Init's listing still runs (OpenAI)", TServerApiKind::OpenAi, "[" + lateOpenAi + "]", true,
       "qwen2.5:7b"},
      {"Init's listing failed: listed now", TServerApiKind::Kalvor,
       R"([{"path":"/api/tags","close":true}])", true, "qwen2.5:7b"},
      {"Init's listing fails while the request waits: listed now", TServerApiKind::Kalvor,
       R"([{"path":"/api/tags","delay_ms":300,"cut_after":0,"body":"{\"models\":[]}"}])", true,
       "qwen2.5:7b"},
      {"Init's listing failed: listed now (OpenAI)", TServerApiKind::OpenAi,
       R"([{"path":"/v1/models","close":true}])", true, "qwen2.5:7b"},
      {"no Init: listed now", TServerApiKind::Kalvor, "[]", false, "qwen2.5:7b"},
      {"no listing arrives: the name as asked", TServerApiKind::Kalvor,
       R"([{"path":"/api/tags","close":true},{"path":"/api/tags","close":true}])", true, "qwen2.5"},
      {"no listing arrives (OpenAI)", TServerApiKind::OpenAi,
       R"([{"path":"/v1/models","close":true},{"path":"/v1/models","close":true}])", true,
       "qwen2.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset(R"(["qwen2.5:7b","llama3.2:latest"])");
    TKalvorEngineSettings settings = ServerSettings(u"kalvor", c.Api);
    settings.Api = c.Api;
    auto engine = std::make_unique<TKalvorAIEngine>(settings);
    Server.Script(c.Steps);
    if (c.Init) {
      EXPECT_TRUE(engine->Init());
      // The background listing is at the server (or already refused).
      Server.WaitForRequests(1, 10000);
    }
    std::u16string out;
    // The result is not checked, because only the model name in the request body matters here.
    engine->GenerateText(u"Hi", u"Model=qwen2.5", out);
    std::string sent;
    for (const auto& request : Server.Requests())
      if (request.Path == "/api/generate" || request.Path == "/v1/chat/completions")
        sent = request.Body;
    // The closing quote is part of the search, so a body naming qwen2.5:7b does not satisfy a case
    // that expects plain qwen2.5.
    EXPECT_NE(sent.find(std::string(R"("model":")") + c.Sent + "\""), std::string::npos)
        << sent << test::Narrow(engine->GetLastEngineError());
  }
}

// A listing of more models than kMaxListedModels, small enough to pass the size limit, is read
// up to the cap; the rest is ignored.
TEST_F(ConnectionTest, ListingIsReadUpToTheModelCap) {
  std::string models;
  // Ten entries more than the cap, so that reading must stop before the end of the answer.
  for (size_t i = 0; i < kMaxListedModels + 10; ++i)
    models += (i ? ",\"m" : "[\"m") + std::to_string(i) + "\"";
  Server.Reset(models + "]");
  auto engine = MakeEngine();
  ASSERT_TRUE(engine->CheckConnection());
  const auto& listed = TEnginePeer(*engine).Catalogue().Models();
  ASSERT_EQ(listed.size(), kMaxListedModels);
  // Numbering starts at 0, so the last entry within the cap carries the number kMaxListedModels -
  // 1. This shows that the first entries are kept, not the last.
  EXPECT_EQ(listed.back().ID, u"m" + test::Wide(std::to_string(kMaxListedModels - 1)));
}

} // namespace
} // namespace kalvor
