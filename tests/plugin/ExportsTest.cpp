// The built library loaded by path, as the host loads it, with every export called through its
// real calling convention (the DLL under Wine, the shared object natively). The library's engine
// talks to 127.0.0.1:11434, where these tests run the scripted server.
#include "CallbackRecorder.h"
#include "PluginLibrary.h"
#include "support/TestText.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kalvor {
namespace {

using test::Narrow;

// Calls the loaded library through its function pointers and checks what a host sees: exact truth
// values, string pointers, output locations, error texts and callback arguments. One library
// serves the whole suite, so its model list, options, current action and registered language
// outlive a single test, while the server object is new for each. Tests that depend on installed
// models therefore reset the server with a list and call CheckConnection before they go on.
// Results are pointers into the library, so a text needed beyond the next call of the same export
// has to be copied first.
class ExportsTest : public ::testing::Test {
protected:
  static TPluginLibrary Library;
  test::TTestServer Server;

  static void SetUpTestSuite() {
    ASSERT_TRUE(Library.Load(KALVOR_LIBRARY_PATH)) << Library.Error();
  }
  static void TearDownTestSuite() { Library.Unload(); }
  void SetUp() override {
    Server.Reset();
    // Takes back what an earlier test may have registered, even one that stopped at a fatal
    // assertion. Language 9 gives English texts and 7 German ones, and several tests rely on
    // starting with 9.
    Library.SetProgressCallback(nullptr, 9);
  }
};

TPluginLibrary ExportsTest::Library;

TEST_F(ExportsTest, CapabilityQueriesAnswerExactTruthValues) {
  struct TCase {
    const char* Name;
    // The listed exports share one signature, so a single pointer type serves the whole table. The
    // table is built inside the test because the pointers are filled in only once the library is
    // loaded.
    TKalvorFn_GetIsLocal Fn;
    TKalvorBool Expected;
  } cases[] = {
      {"GetIsLocal", Library.GetIsLocal, -1},
      {"GetNeedsAPIKey", Library.GetNeedsAPIKey, 0},
      {"GetHasExtAuth", Library.GetHasExtAuth, 0},
      {"GetSupportsCustomInstructions", Library.GetSupportsCustomInstructions, -1},
      {"GetSupportsIgnoredWords", Library.GetSupportsIgnoredWords, -1},
      {"GetSupportsGlossaries", Library.GetSupportsGlossaries, -1},
      {"GetSupportsTranslationModelSelection", Library.GetSupportsTranslationModelSelection, -1},
      {"CancelConfigurationTask", Library.CancelConfigurationTask, -1},
      {"CancelExecTask", Library.CancelExecTask, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Compares with -1 itself, since a result of 1 would also count as true in C++ but is not the
    // value a host expects here.
    EXPECT_EQ(c.Fn(), c.Expected);
  }
  EXPECT_EQ(Library.GetEngineType(), 8);
  EXPECT_EQ(Narrow(Library.GetEngineProviderName()), "Kalvor");
  EXPECT_EQ(Library.UpdateGlosaary(u"g", u"EN", u"DE", u"a=b"), 0);
  EXPECT_EQ(Library.UpdateGlosaary(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(ExportsTest, StringResultsStayValidUntilTheSameExportIsCalledAgain) {
  const char16_t* web = Library.GetEngineProviderWebURL();
  // Copied at once, so that the later comparison reads the old pointer against text the library
  // cannot change.
  const std::string webText = Narrow(web);
  const char16_t* help = Library.GetEngineProviderHelpURL();
  // These calls are made only for their effect: if the exports shared one result buffer, they
  // would overwrite the texts behind web and help.
  Library.GetEngineProviderName();
  Library.GetEngineDescription(7);
  Library.GetSupportedSettings(u"x");
  EXPECT_EQ(Narrow(web), webText);
  EXPECT_EQ(webText.rfind("https://", 0), 0u);
  EXPECT_EQ(Narrow(help).rfind("https://", 0), 0u);
  // Language 7 gives the German text, and 0 gives the English one.
  EXPECT_EQ(Narrow(Library.GetEngineDescription(7)).rfind("Dieses Plugin", 0), 0u);
  EXPECT_EQ(Narrow(Library.GetEngineDescription(0)).rfind("This Plugin", 0), 0u);
}

TEST_F(ExportsTest, NullArgumentsReadAsEmptyAndResultsAreNeverNull) {
  EXPECT_EQ(Library.StartComplexAction(nullptr), -1);
  EXPECT_EQ(Library.AddInput(nullptr, nullptr), -1);
  EXPECT_EQ(Library.AddSystemInput(nullptr, nullptr), -1);
  EXPECT_EQ(Narrow(Library.GetSupportedSettings(nullptr)), "Accuracy,Variation,Model");
  // Null is ruled out even when there is nothing to report, so a host can read these results
  // without a check.
  for (auto fn : {Library.GetSupportedModelIDs, Library.GetSupportedModelNames,
                  Library.GetSupportedLanguageIDs, Library.GetSupportedLanguageNames,
                  Library.GetLastEngineError, Library.GetEngineProviderHelpURL})
    EXPECT_NE(fn(), nullptr);
  EXPECT_NE(Library.GetOptsUI(9), nullptr);
  EXPECT_NE(Library.GetEngineDescription(-5), nullptr);
}

TEST_F(ExportsTest, OutputLocationsAreAlwaysWritten) {
  // The address of this array serves as a marker. ASSERT_NE on the pointers compares addresses and
  // not text, so it fails exactly when the export left the location untouched.
  const char16_t poison[] = u"poison";
  const char16_t* uri = poison;
  const char16_t* message = poison;
  const TKalvorBool running = Library.GetIsNeededAppInstalled(7, &uri, &message);
  EXPECT_EQ(running, -1); // the test server (or its stand-in process) is running
  ASSERT_NE(uri, poison);
  ASSERT_NE(message, poison);
  EXPECT_EQ(Narrow(uri).rfind("https://", 0), 0u);
  // English although ALang is 7: the registered language counts, still 9 here.
  EXPECT_EQ(Narrow(message).rfind("This extension requires", 0), 0u);

  // The reverse of the first call: German is registered and 9 is passed, and the message comes out
  // German, so the argument does not decide the language.
  Library.SetProgressCallback(nullptr, 7);
  Library.GetIsNeededAppInstalled(9, &uri, &message);
  EXPECT_EQ(Narrow(message).rfind("Diese Erweiterung", 0), 0u);
}

TEST_F(ExportsTest, FailedGenerationReturnsFalseEmptyTextAndTheReason) {
  Server.Script(
      R"([{"path":"/api/generate","status":500,"body":"{\"error\":\"model crashed\"}"}])");
  const char16_t poison[] = u"poison";
  const char16_t* out = poison;
  EXPECT_EQ(Library.GenerateText(u"Hello", nullptr, &out), 0);
  ASSERT_NE(out, poison);
  // Failure gives an empty string and not a null pointer, so the first unit can be read directly.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(Narrow(Library.GetLastEngineError()), "model crashed");

  const char16_t* chat = poison;
  Server.Script(R"([{"path":"/api/chat","status":404,"body":"not json"}])");
  Library.StartComplexAction(u"");
  EXPECT_EQ(Library.ExecComplexAction(&chat), 0);
  ASSERT_NE(chat, poison);
  EXPECT_EQ(chat[0], 0);
  // The scripted body is not JSON and has no error field to repeat, so the test asks for some
  // reason without fixing its wording.
  EXPECT_FALSE(Narrow(Library.GetLastEngineError()).empty());
}

TEST_F(ExportsTest, GenerationAndChatThroughTheExports) {
  Server.Reset(R"(["llama3.2:latest"])");
  EXPECT_EQ(Library.CheckConnection(), -1);
  EXPECT_EQ(Narrow(Library.GetSupportedModelIDs()), "llama3.2:latest");
  const char16_t* out = nullptr;
  // The short name "llama3.2" is accepted although the server lists "llama3.2:latest".
  EXPECT_EQ(Library.GenerateText(u"Hi \u00E4", u"Model=llama3.2", &out), -1);
  EXPECT_EQ(std::u16string(out), u"Echo: Hi \u00E4");
  Library.StartComplexAction(u"Model=llama3.2");
  Library.AddSystemInput(u"Be brief.", u"");
  Library.AddInput(u"  Question  ", u"");
  EXPECT_EQ(Library.ExecComplexAction(&out), -1);
  // The echo holds the user message without its surrounding blanks, and nothing of the system
  // message.
  EXPECT_EQ(std::u16string(out), u"Echo: Question");
}

TEST_F(ExportsTest, TranslationThroughTheExports) {
  Server.Reset(R"(["llama3.2:latest"])");
  ASSERT_EQ(Library.CheckConnection(), -1);
  const char16_t* out = nullptr;
  EXPECT_EQ(Library.TranslateText(u"Gr\u00FC\u00DFe", u"DE", u"EN",
                                  u"IgnoreTags=b\rGlosarryDict=Gr\u00FC\u00DFe=Greetings", &out),
            -1);
  EXPECT_EQ(std::u16string(out),
            u"Echo: Translate the following text from German to English: \"Gr\u00FC\u00DFe\"");
  const auto requests = Server.Requests();
  ASSERT_FALSE(requests.empty());
  // Refers into the local copy of the requests, which must live as long as body is used. The last
  // entry is taken because CheckConnection has already sent a request of its own.
  const std::string& body = requests.back().Body;
  EXPECT_EQ(requests.back().Path, "/api/chat");
  // The closing brace in the searched text fixes the end of the message, so "b" has to be the
  // complete tag list.
  EXPECT_NE(
      body.find(
          R"({"role":"system","content":"Do not translate text between the following tags: b"})"),
      std::string::npos);
  EXPECT_NE(
      body.find(
          R"("role":"user","content":"Translate the following text from German to English: \"Gr\u00FC\u00DFe\""})"),
      std::string::npos);

  const std::u16string ids = Library.GetSupportedLanguageIDs();
  const std::u16string names = Library.GetSupportedLanguageNames();
  // 55 commas separate 56 entries, and the equal counts keep IDs and names paired by position.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), u','), 55);
  EXPECT_EQ(std::count(names.begin(), names.end(), u','), 55);
  EXPECT_EQ(ids.rfind(u"EN,FR,DE", 0), 0u);

  const char16_t poison[] = u"poison";
  out = poison;
  Server.Script(R"([{"path":"/api/chat","status":500,"body":"{\"error\":\"busy\"}"}])");
  // A null source language and null parameters are accepted, so the failure reported here is the
  // server's "busy" and not a complaint about the arguments.
  EXPECT_EQ(Library.TranslateText(u"x", nullptr, u"DE", nullptr, &out), 0);
  ASSERT_NE(out, poison);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(Narrow(Library.GetLastEngineError()), "busy");
}

TEST_F(ExportsTest, ProgressCallbackGetsPositionMaximumAndTitleInRegisters) {
  Server.Reset(R"(["llama3.2:latest"])");
  // One of four units completed has to arrive as position 25 of 100.
  Server.Script(R"([{"path":"/api/pull","chunks":[
      {"data":"{\"status\":\"downloading\",\"total\":4,\"completed\":1}\n"},
      {"data":"{\"status\":\"success\"}\n"}]}])");
  ASSERT_EQ(Library.CheckConnection(), -1);
  // The recorder's list is shared by the whole process, so calls recorded by an earlier test must
  // go first.
  test::RecordedCalls().clear();
  EXPECT_EQ(Library.SetProgressCallback(test::RecordingCallback(), 9), -1);
  // Keeps the installed Llama 3.2 and adds Phi-3, which is the model that ConfigurePython then
  // pulls.
  EXPECT_EQ(Library.SetOptsValues(u"1=Llama 3.2;Phi-3"), -1);
  EXPECT_EQ(Library.ConfigurePython(), -1);
  Library.SetProgressCallback(nullptr, 9);

  bool sawProgress = false;
  // Looks for the one report of interest and leaves the number and order of the others open. On
  // i386 a wrong register order would mix up position, maximum and title, and no call would match.
  for (const auto& call : test::RecordedCalls())
    if (call.Pos == 25 && call.Max == 100) {
      sawProgress = true;
      EXPECT_EQ(call.Title, u"Downloading Phi-3. This can take some time\u2026");
    }
  EXPECT_TRUE(sawProgress);
  // The model chosen by its display name "Phi-3" turns up in the list under an ID containing
  // "phi3".
  EXPECT_NE(std::u16string(Library.GetSupportedModelIDs()).find(u"phi3"), std::u16string::npos);
}

TEST_F(ExportsTest, NothingSelectedReportsTheEmptyTitleAndTheReason) {
  Server.Reset("[]");
  ASSERT_EQ(Library.CheckConnection(), -1);
  test::RecordedCalls().clear();
  Library.SetProgressCallback(test::RecordingCallback(), 7);
  // Null options are accepted as an empty choice; the refusal comes only from ConfigurePython.
  EXPECT_EQ(Library.SetOptsValues(nullptr), -1);
  EXPECT_EQ(Library.ConfigurePython(), 0);
  Library.SetProgressCallback(nullptr, 9);
  ASSERT_EQ(test::RecordedCalls().size(), 1u);
  EXPECT_EQ(test::RecordedCalls()[0].Pos, 0);
  EXPECT_EQ(test::RecordedCalls()[0].Max, 0);
  // The recorder stores "(null)" for a null title, so an empty text here shows that the library
  // passed a real, empty string.
  EXPECT_EQ(test::RecordedCalls()[0].Title, u"");
  // The reason is still German although 9 was registered again before it is read, so its language
  // was settled when the call failed. The compared prefix stays within ASCII.
  EXPECT_EQ(Narrow(Library.GetLastEngineError()).rfind("Kein Sprachmodell wurde ausgew", 0), 0u);
}

} // namespace
} // namespace kalvor
