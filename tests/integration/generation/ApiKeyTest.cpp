// The key for a gateway in front of the server: every request of every operation carries it, on
// both APIs and for the download too; a refused key, or a missing one, says so without the key
// and is not asked again; a server's text that echoes the key is shown with the key masked.
#include "ReplySteps.h"
#include "support/EngineFixture.h"
#include "support/EnginePeer.h"

#include <functional>
#include <set>

namespace kalvor::test {
namespace {

constexpr char kKey[] = "sk-test-123";

class ApiKeyTest : public EngineFixture {
protected:
  // Starts an engine that sends AKey; an empty AKey stands for a user who has set none. Tests call
  // it again for each case, so no error or listing carries over from the one before.
  void MakeEngine(const std::string& AKey, TServerApiKind AApi = TServerApiKind::Kalvor) {
    TKalvorEngineSettings settings = ServerSettings(u"kalvor-absent", AApi);
    settings.Api = AApi;
    settings.ApiKey = AKey;
    StartEngine(settings);
  }
};

TEST_F(ApiKeyTest, EveryRequestOfEveryOperationCarriesTheKey) {
  struct TCase {
    TServerApiKind Api;
    std::vector<std::string> Paths; // every path asked at least once
  } cases[] = {
      {TServerApiKind::Kalvor,
       {"/api/tags", "/api/ps", "/api/show", "/api/generate", "/api/chat", "/api/delete",
        "/api/pull"}},
      {TServerApiKind::OpenAi, {"/v1/models", "/v1/chat/completions"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Paths.front());
    // Resetting also drops the requests recorded for the previous API, so the checks at the end
    // see this case's requests only.
    Server.Reset(R"(["llama3.2:latest","qwen2:7b"])");
    Server.WantKey(kKey);
    MakeEngine(kKey, c.Api);
    std::u16string out;
    // The steps after this use the models listed here, so a failure ends the test at once.
    ASSERT_TRUE(TEnginePeer(*Engine).FillModels(true)) << Narrow(Engine->GetLastEngineError());
    EXPECT_TRUE(Engine->GenerateText(u"Hi", u"", out)) << Narrow(Engine->GetLastEngineError());
    Engine->StartComplexAction(u"");
    Engine->AddInput(u"Hi", u"");
    EXPECT_TRUE(Engine->ExecComplexAction(out)) << Narrow(Engine->GetLastEngineError());
    // The length matters: 20,000 characters are estimated at about 6,700 tokens, and an answer of
    // equal length takes the total past the default context of 4,096. That makes the engine ask
    // /api/show, which short texts would not reach.
    EXPECT_TRUE(Engine->TranslateText(std::u16string(20000, u'a'), u"EN", u"DE", u"", out))
        << Narrow(Engine->GetLastEngineError());
    // Deleting and downloading models are expected on the server's own API only; the OpenAI case
    // lists no paths for them.
    if (c.Api == TServerApiKind::Kalvor) {
      // Keep Llama 3.2, drop qwen2, pull Phi-3.
      ASSERT_NE(Engine->GetOptsUI(9), u"");
      ASSERT_TRUE(Engine->SetOptsValues(u"1=Llama 3.2;Phi-3"));
      EXPECT_TRUE(Engine->ConfigurePython()) << Narrow(Engine->GetLastEngineError());
      EXPECT_EQ(Engine->GetLastEngineError(), u"");
    }
    // A set, because some paths are asked several times; a count of 1 below means at least once.
    std::set<std::string> seen;
    for (const auto& request : Server.Requests()) {
      SCOPED_TRACE(request.Method + " " + request.Path);
      seen.insert(request.Path);
      // Checked first with an assertion, since at() would throw on a request without the header.
      ASSERT_EQ(request.Headers.count("authorization"), 1u);
      EXPECT_EQ(request.Headers.at("authorization"), std::string("Bearer ") + kKey);
    }
    for (const auto& path : c.Paths)
      EXPECT_EQ(seen.count(path), 1u) << path;
  }
}

TEST_F(ApiKeyTest, ARefusedOrMissingKeySaysSoOnceAndNeverShowsTheKey) {
  struct TCase {
    const char* Name;
    std::string Sent;
    std::u16string Error;
  } cases[] = {
      {"refused", "sk-wrong-456", u"The server refused the API key (403 Forbidden)."},
      {"missing", "",
       u"The server wants an API key; set it in KALVOR_API_KEY or the registry value ApiKey "
       u"(401 Unauthorized)."},
  };
  using TOperation = std::function<bool(TKalvorAIEngine&)>;
  std::u16string out;
  // The string serves both as the label of the case and as the path whose requests are counted.
  const std::pair<const char*, TOperation> operations[] = {
      {"/api/generate", [&](TKalvorAIEngine& E) { return E.GenerateText(u"Hi", u"", out); }},
      {"/api/tags", [](TKalvorAIEngine& E) { return TEnginePeer(E).FillModels(true); }},
  };
  for (const auto& c : cases) {
    for (const auto& [path, run] : operations) {
      SCOPED_TRACE(std::string(c.Name) + " " + path);
      Server.Reset(R"(["llama3.2:latest"])");
      Server.WantKey(kKey, true);
      MakeEngine(c.Sent);
      EXPECT_FALSE(run(*Engine));
      // Both cases share one failure kind; only the message tells a wrong key (403) from a missing
      // one (401).
      EXPECT_EQ(TEnginePeer(*Engine).LastErrorKind(), TFailureKind::KeyRefused);
      EXPECT_EQ(Engine->GetLastEngineError(), c.Error);
      // Only the operation's own path is counted, because a generation may be preceded by other
      // questions such as /api/ps.
      size_t asked = 0;
      for (const auto& request : Server.Requests())
        asked += request.Path == path;
      EXPECT_EQ(asked, 1u);
    }
  }

  // The download: refused once, whatever ways to the server there are.
  Server.Reset(R"(["llama3.2:latest"])");
  Server.WantKey(kKey, true);
  MakeEngine("sk-wrong-456");
  TEnginePeer(*Engine).SelectModels({u"phi3"});
  // ConfigurePython returns true even though the download is refused, so the refusal has to be
  // read from the last error.
  EXPECT_TRUE(Engine->ConfigurePython());
  const std::u16string error = Engine->GetLastEngineError();
  EXPECT_NE(error.find(u"The server refused the API key"), std::u16string::npos) << Narrow(error);
  EXPECT_EQ(error.find(u"sk-wrong"), std::u16string::npos) << Narrow(error);
  // The total covers every path: neither a retry nor any other request may accompany the refused
  // download.
  EXPECT_EQ(Server.Requests().size(), 1u);
}

TEST_F(ApiKeyTest, AServerThatEchoesTheKeyIsShownWithTheKeyMasked) {
  MakeEngine(kKey);
  // The pieces join into one JSON object whose error text holds the key twice, so masking only the
  // first occurrence would fail the exact comparison below.
  Server.Script(Steps(ReplyStep("/api/generate", 500,
                                std::string(R"({"error":"upstream refused key )") + kKey +
                                    " (twice: " + kKey + ")\"}")));
  std::u16string out;
  EXPECT_FALSE(Engine->GenerateText(u"Hi", u"", out));
  EXPECT_EQ(Engine->GetLastEngineError(), u"upstream refused key *** (twice: ***)");
}

} // namespace
} // namespace kalvor::test
