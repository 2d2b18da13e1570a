// What a careless host or a broken server must not do to the host's process: a null location for
// a result, a server that takes the listing and never answers, a process that ends with the
// library still loaded after a failed or cancelled download. Each test loads the library afresh
// and drives it through its exports against the scripted server on 127.0.0.1:11434.
#include "PluginLibrary.h"
#include "support/TestText.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace kalvor {
namespace {

using test::Narrow;

class HostSafetyTest : public ::testing::Test {
protected:
  TPluginLibrary Library;
  test::TTestServer Server;

  void SetUp() override {
    Server.Reset(R"(["llama3.2:latest"])");
    // Truly unloaded afterwards, so every test starts from a library that has listed nothing.
    ASSERT_TRUE(Library.Load(KALVOR_LIBRARY_PATH, false)) << Library.Error();
  }
};

TEST_F(HostSafetyTest, NullOutputLocationsAreRefusedWithAReason) {
  const char16_t poison[] = u"poison";
  const char16_t* other = poison;
  Library.StartComplexAction(u"");
  Library.AddInput(u"Hi", u"");
  struct TCase {
    const char* Name;
    std::function<TKalvorBool()> Call;
  } cases[] = {
      {"GenerateText", [&] { return Library.GenerateText(u"Hello", nullptr, nullptr); }},
      {"ExecComplexAction", [&] { return Library.ExecComplexAction(nullptr); }},
      {"TranslateText",
       [&] { return Library.TranslateText(u"Hallo", u"DE", u"EN", nullptr, nullptr); }},
      {"GetIsNeededAppInstalled",
       [&] { return Library.GetIsNeededAppInstalled(9, nullptr, nullptr); }},
      {"GetIsNeededAppInstalled",
       [&] { return Library.GetIsNeededAppInstalled(9, &other, nullptr); }},
      {"GetIsNeededAppInstalled",
       [&] { return Library.GetIsNeededAppInstalled(9, nullptr, &other); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Call(), 0);
    const std::string error = Narrow(Library.GetLastEngineError());
    EXPECT_NE(error.find(c.Name), std::string::npos) << error;
    EXPECT_EQ(other, poison) << "the location that was given is not written either";
  }
  EXPECT_TRUE(Server.Requests().empty()) << "a refused call sends nothing";

  // The refusal ends there: the same calls with their locations work.
  const char16_t* out = nullptr;
  EXPECT_EQ(Library.GenerateText(u"Hello", nullptr, &out), -1);
  ASSERT_NE(out, nullptr);
  EXPECT_NE(out[0], 0);
}

// The listing the host waits for ends after its silence limit (5 s in the library) with a failure
// and a reason, where the engine's request would wait an hour. The server answers only after the
// limit: a listing without it would succeed.
TEST_F(HostSafetyTest, ListingsTheHostWaitsForEndAfterFiveSecondsOfSilence) {
  struct TCase {
    const char* Name;
    TKalvorFn_CheckConnection Call;
  } cases[] = {
      {"CheckConnection", Library.CheckConnection},
      {"GetIsConfigured", Library.GetIsConfigured},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset(R"(["llama3.2:latest"])");
    Server.Script(R"([{"path":"/api/tags","delay_ms":8000,)"
                  R"("body":"{\"models\":[{\"name\":\"late:1b\"}]}"}])");
    EXPECT_EQ(c.Call(), 0);
    const std::string error = Narrow(Library.GetLastEngineError());
    EXPECT_NE(error.find("nothing for 5 seconds"), std::string::npos) << error;
    EXPECT_EQ(Narrow(Library.GetSupportedModelIDs()), "");
    // One listing only: a hung server is not launched again and not asked twice.
    EXPECT_EQ(Server.Requests().size(), 1u);
  }
}

// The process ends with the library loaded after a download that failed or was cancelled: its
// engine and what the exports keep are torn down once, in one order, or not at all. A second
// teardown of the same strings shows under AddressSanitizer, or as a crash, when this test's
// process exits.
TEST_F(HostSafetyTest, ProcessExitAfterAFailedDownload) {
  static auto* kept = new TPluginLibrary; // loaded until the process exits
  ASSERT_TRUE(kept->Load(KALVOR_LIBRARY_PATH, false)) << kept->Error();
  Server.Reset("[]");
  Server.Script(R"([{"path":"/api/pull","close":true}])");
  ASSERT_EQ(kept->SetOptsValues(u"1=Phi-3"), -1);
  EXPECT_EQ(kept->ConfigurePython(), -1);
  EXPECT_NE(Narrow(kept->GetLastEngineError()).find("Downloading phi3 failed"), std::string::npos);
}

TEST_F(HostSafetyTest, ProcessExitAfterACancelledDownload) {
  static auto* kept = new TPluginLibrary; // loaded until the process exits
  ASSERT_TRUE(kept->Load(KALVOR_LIBRARY_PATH, false)) << kept->Error();
  Server.Reset("[]");
  Server.Script(R"([{"path":"/api/pull","hold":true}])");
  ASSERT_EQ(kept->SetOptsValues(u"1=Phi-3"), -1);
  std::thread canceller([&] {
    Server.WaitForRequests(1, 10000);
    kept->CancelConfigurationTask();
  });
  EXPECT_EQ(kept->ConfigurePython(), -1);
  canceller.join();
  EXPECT_EQ(Narrow(kept->GetSupportedModelIDs()), "");
}

// The same downloads with the library unloaded afterwards: the next load starts clean and works.
TEST_F(HostSafetyTest, UnloadAfterAFailedAndACancelledDownload) {
  Server.Reset("[]");
  Server.Script(R"([{"path":"/api/pull","close":true},{"path":"/api/pull","hold":true}])");
  ASSERT_EQ(Library.SetOptsValues(u"1=Phi-3"), -1);
  EXPECT_EQ(Library.ConfigurePython(), -1);
  std::thread canceller([&] {
    Server.WaitForRequests(2, 10000);
    Library.CancelConfigurationTask();
  });
  EXPECT_EQ(Library.ConfigurePython(), -1);
  canceller.join();
  Library.Unload();

  ASSERT_TRUE(Library.Load(KALVOR_LIBRARY_PATH, false)) << Library.Error();
  Server.Reset(R"(["llama3.2:latest"])");
  EXPECT_EQ(Library.CheckConnection(), -1);
  EXPECT_EQ(Narrow(Library.GetSupportedModelIDs()), "llama3.2:latest");
  EXPECT_EQ(Narrow(Library.GetLastEngineError()), "");
}

// The host's progress function runs inside an operation, on the same thread; calling the library
// from there (registering another callback, reading the model list) must not wait for the
// operation it is part of.
TPluginLibrary* gReenteredLibrary = nullptr;
int gReentries = 0;

TKalvorBool KALVOR_REGISTER_CALL ReenteringProgress(int32_t, int32_t, const char16_t*) {
  ++gReentries;
  gReenteredLibrary->GetSupportedModelIDs();
  gReenteredLibrary->GetLastEngineError();
  gReenteredLibrary->SetProgressCallback(ReenteringProgress, 9);
  return kKalvorTrue;
}

TEST_F(HostSafetyTest, TheProgressCallbackMayCallTheLibraryFromInside) {
  Server.Reset("[]");
  gReenteredLibrary = &Library;
  gReentries = 0;
  Library.SetProgressCallback(ReenteringProgress, 9);
  ASSERT_EQ(Library.SetOptsValues(u"1=Phi-3"), -1);
  EXPECT_EQ(Library.ConfigurePython(), -1) << Narrow(Library.GetLastEngineError());
  Library.SetProgressCallback(nullptr, 9);
  EXPECT_GT(gReentries, 0);
  EXPECT_EQ(Narrow(Library.GetSupportedModelIDs()), "phi3");
}

// The host is meant to call from one thread; a second one that calls anyway waits for the first
// operation instead of sharing its transfer, and the exports that only read never wait. The
// first generation is held at the server until the other calls have been made.
TEST_F(HostSafetyTest, ASecondHostThreadWaitsForTheFirstInsteadOfCrashing) {
  const char16_t* ignored = nullptr;
  struct TCase {
    const char* Name;
    std::function<TKalvorBool()> Call;
    bool ReadsFirstText; // false when the second call refills the first one's result slot
  } cases[] = {
      {"GenerateText", [&] { return Library.GenerateText(u"two", u"", &ignored); }, false},
      {"CheckConnection", [&] { return Library.CheckConnection(); }, true},
      {"GetIsConfigured", [&] { return Library.GetIsConfigured(); }, true},
      {"TranslateText",
       [&] { return Library.TranslateText(u"Hallo Welt", u"DE", u"EN", u"", &ignored); }, true},
      {"GetSupportedModelIDs",
       [&] { return TKalvorBool(Library.GetSupportedModelIDs()[0] != 0 ? -1 : 0); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset(R"(["llama3.2:latest"])");
    Server.Script(R"([{"path":"/api/generate","gate":"first",)"
                  R"("body":"{\"response\":\"first answer\",\"done\":true}"}])");
    TKalvorBool first = 0;
    std::string firstText;
    std::thread one([&] {
      const char16_t* out = nullptr;
      first = Library.GenerateText(u"one", u"", &out);
      if (c.ReadsFirstText && out)
        firstText = Narrow(out);
    });
    // The first generation is at the server and held there.
    for (size_t count = 1; count < 10; ++count) {
      const auto requests = Server.WaitForRequests(count, 10000);
      if (requests.size() < count || requests.back().Path == "/api/generate")
        break;
    }
    TKalvorBool second = 0;
    std::thread two([&] { second = c.Call(); });
    EXPECT_EQ(Narrow(Library.GetEngineProviderName()), "Kalvor");
    EXPECT_EQ(Library.GetIsLocal(), -1);
    Library.GetLastEngineError();
    Server.ReleaseGate("first");
    one.join();
    two.join();
    EXPECT_EQ(first, -1);
    if (c.ReadsFirstText) {
      EXPECT_EQ(firstText, "first answer");
    }
    EXPECT_EQ(second, -1) << Narrow(Library.GetLastEngineError());
  }
}

} // namespace
} // namespace kalvor
