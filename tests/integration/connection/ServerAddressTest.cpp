// The engine with a configured server address: every request goes to the address in
// KALVOR_HOST, and an address that cannot be used fails every server operation with its value
// quoted, sends nothing and launches nothing.
#include "../../unit/net/TestEnvironment.h"
#include "LaunchProbe.h"
#include "support/TestText.h"

#include "support/EngineFixture.h"

#include "kalvor/EngineSettings.h"
#include "kalvor/KalvorAIEngine.h"
#include "kalvor/settings/ServerAddress.h"
#include "platform/Utf16.h"
#include "support/EnginePeer.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <functional>

namespace kalvor {
namespace {

using test::Narrow;

// Engines of its own, which find the server through the address settings, not a base URL.
class EngineAddressTest : public test::EngineFixture {
protected:
  void SetUp() override { Server.Reset(R"(["llama3.2:latest"])"); }
  // The environment belongs to the whole process, so an address or API name left set here would
  // steer engines made by later tests.
  void TearDown() override {
    test::SetTestEnvironment("KALVOR_HOST", nullptr);
    test::SetTestEnvironment("KALVOR_API", nullptr);
  }
};

TEST_F(EngineAddressTest, EveryRequestGoesToTheAddressInTheVariable) {
  // The fixture's server listens on this build's port, not on the default one.
  test::SetTestEnvironment("KALVOR_HOST", ("http://" + Server.HostPort() + "/").c_str());
  TKalvorAIEngine engine(TKalvorEngineSettings{u"", u"kalvor"});
  // The variable carries a scheme and a trailing slash, yet the parsed base URL must match the
  // server's own exactly.
  EXPECT_EQ(Narrow(engine.ServerAddress().BaseURL), Server.BaseURL());
  EXPECT_EQ(engine.ServerAddress().Source, TServerAddressSource::Environment);

  ASSERT_TRUE(engine.Init());
  // The request order is compared exactly below, so the background listing has to finish before
  // the next call. That comparison allows a single GET /api/tags, which means SupportedModelIDs
  // and CheckConnection must make do with the listing already read.
  TEnginePeer(engine).Catalogue().WaitForBackgroundListing();
  EXPECT_EQ(engine.SupportedModelIDs(), u"llama3.2:latest");
  EXPECT_TRUE(engine.CheckConnection());
  std::u16string out;
  // The running models are asked for once, before this first generation; the chat that follows
  // must not send a second GET /api/ps.
  EXPECT_TRUE(engine.GenerateText(u"Hi", u"Model=llama3.2:latest", out)) << Narrow(out);
  engine.StartComplexAction(u"Model=llama3.2:latest");
  engine.AddInput(u"Hi", u"");
  EXPECT_TRUE(engine.ExecComplexAction(out));
  // An empty selection leaves the installed llama3.2 unselected, which is what makes
  // ConfigurePython send the DELETE.
  ASSERT_TRUE(engine.SetOptsValues(u"1="));
  EXPECT_FALSE(engine.ConfigurePython()); // deleted, then nothing selected
  // phi3 is not installed, so this run of ConfigurePython sends the POST /api/pull that ends the
  // expected list.
  TEnginePeer(engine).SelectModels({u"phi3"});
  EXPECT_TRUE(engine.ConfigurePython());
  EXPECT_EQ(engine.GetLastEngineError(), u"");

  const auto requests = Server.Requests();
  std::vector<std::string> seen;
  for (const auto& request : requests)
    seen.push_back(request.Method + " " + request.Path);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"GET /api/tags", "GET /api/ps", "POST /api/generate",
                                      "POST /api/chat", "DELETE /api/delete", "POST /api/pull"}));
  for (const auto& request : requests)
    EXPECT_EQ(request.Headers.at("host"), Server.HostPort());
}

// Every server operation of an engine reading its settings fails with AError, sends nothing
// and starts no background listing.
void ExpectEveryOperationFails(const std::string& AError) {
  using TOperation = std::function<bool(TKalvorAIEngine&)>;
  // The lambdas below capture these by reference as scratch outputs; their contents are not
  // checked.
  std::u16string out, uri, message;
  struct TCase {
    const char* Name;
    TOperation Run;
  } cases[] = {
      {"CheckConnection", [](TKalvorAIEngine& E) { return E.CheckConnection(); }},
      {"Configure", [](TKalvorAIEngine& E) { return E.Configure(); }},
      {"IsConfigured", [](TKalvorAIEngine& E) { return E.IsConfigured(); }},
      {"IsNeededAppInstalled",
       [&](TKalvorAIEngine& E) { return E.IsNeededAppInstalled(9, uri, message); }},
      {"GenerateText", [&](TKalvorAIEngine& E) { return E.GenerateText(u"Hi", u"", out); }},
      {"GenerateTextFromImage",
       [&](TKalvorAIEngine& E) { return E.GenerateTextFromImage(u"Hi", u"", u"iVBO", out); }},
      {"ExecComplexAction",
       [&](TKalvorAIEngine& E) {
         E.StartComplexAction(u"");
         E.AddInput(u"Hi", u"");
         return E.ExecComplexAction(out);
       }},
      {"TranslateText",
       [&](TKalvorAIEngine& E) { return E.TranslateText(u"Hallo", u"de", u"en", u"", out); }},
      {"ConfigurePython",
       [](TKalvorAIEngine& E) {
         // Without a selection ConfigurePython would fail because nothing is selected, and the
         // address error would not be what is tested.
         TEnginePeer(E).SelectModels({u"phi3"});
         return E.ConfigurePython();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new engine for each case keeps an error left by one operation from passing for the error
    // of the next. Its launch command is the probe, so an unwanted launch would leave a line in
    // the log.
    TKalvorAIEngine engine(TKalvorEngineSettings{u"", u"kalvor", u"kalvor-probe"});
    // With a model installed, a failure cannot come from having none to use.
    TEnginePeer(engine).SetInstalledModels({{u"llama3.2:latest", u"Llama 3.2"}});
    EXPECT_FALSE(c.Run(engine));
    EXPECT_EQ(Narrow(engine.GetLastEngineError()), AError);
    EXPECT_EQ(engine.ServerAddress().Failure.Kind, TFailureKind::BadAddress);
    // Init succeeds even with unusable settings; what must not happen is the start of a listing in
    // the background.
    EXPECT_TRUE(engine.Init());
    EXPECT_FALSE(TEnginePeer(engine).Catalogue().IsListingInFlight());
  }
}

TEST_F(EngineAddressTest, UnusableAddressFailsEveryOperationQuotingIt) {
  // The probe has to be in place before any engine is made, or a wrong launch would go unrecorded.
  const std::string log = test::PrepareLaunchProbe();
  test::SetTestEnvironment("KALVOR_HOST", "127.0.0.1:99999");
  ExpectEveryOperationFails(
      "The model server address \"127.0.0.1:99999\" set in KALVOR_HOST cannot be used: "
      "the port must be a number from 1 to 65535.");
  EXPECT_EQ(Server.Requests().size(), 0u);

  // A launch the engine may make shows that the ones before it made none.
  test::SetTestEnvironment("KALVOR_HOST", nullptr);
  TKalvorAIEngine local(
      TKalvorEngineSettings{Utf8ToUtf16(Server.BaseURL()), u"kalvor-absent", u"kalvor-probe"});
  // No process named kalvor-absent is running, so this call launches the probe and reports false,
  // although the test server itself is up.
  EXPECT_FALSE(local.IsConfigured());
  // The POSIX probe appends its arguments, so a launch by an earlier engine would show as a second
  // "serve" line and break the exact match.
  EXPECT_EQ(test::WaitForProbeLog(log, 10000), "serve\n");
}

TEST_F(EngineAddressTest, UnknownApiFailsEveryOperationQuotingIt) {
  // The address itself is usable here, so the zero requests counted at the end show that the
  // unknown API name alone stops the engine. The helper still expects the kind BadAddress for it.
  test::SetTestEnvironment("KALVOR_HOST", Server.HostPort().c_str());
  test::SetTestEnvironment("KALVOR_API", "openai-v2");
  ExpectEveryOperationFails("The server API \"openai-v2\" set in KALVOR_API is not known: "
                            "use \"kalvor\" or \"openai\".");
  EXPECT_EQ(Server.Requests().size(), 0u);
}

TEST_F(EngineAddressTest, TheOpenAiApiFollowsThePrefix) {
  test::SetTestEnvironment("KALVOR_HOST", ("http://" + Server.HostPort() + "/gw/").c_str());
  // The mixed case is deliberate input: the name must be accepted whatever its capitals.
  test::SetTestEnvironment("KALVOR_API", "OpenAI");
  TKalvorAIEngine engine(TKalvorEngineSettings{u"", u"kalvor"});
  // The path in the variable is kept, its trailing slash is not doubled, and the API's own part is
  // added: "/gw/" becomes "/gw/v1", so the listing is asked at /gw/v1/models.
  EXPECT_EQ(Narrow(engine.ServerAddress().BaseURL), "http://" + Server.HostPort() + "/gw/v1");
  Server.Script(R"([{"path":"/gw/v1/models","body":"{\"data\":[{\"id\":\"m1\"}]}"}])");
  EXPECT_TRUE(engine.CheckConnection()) << Narrow(engine.GetLastEngineError());
  EXPECT_EQ(engine.SupportedModelIDs(), u"m1");
}

} // namespace
} // namespace kalvor
