// The one fixture of the tests that drive a TKalvorAIEngine against the scripted test server: a
// clean server, a fresh module state, and an engine with the server's base URL. It sends nothing
// by itself but the resets; fixtures that build their engines otherwise derive from it.
#pragma once

#include "support/TestServer.h"
#include "support/TestText.h"

#include "kalvor/KalvorAIEngine.h"
#include "platform/Utf16.h"
#include "support/EnginePeer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace kalvor::test {

class EngineFixture : public ::testing::Test {
protected:
  TTestServer Server;
  TModuleState State;
  std::unique_ptr<TKalvorAIEngine> Engine;

  void SetUp() override { Restart(); }
  void TearDown() override { Server.Reset(); } // ends held replies and open gates

  // Settings for an engine of this fixture's state against the server, which speaks AApi (the
  // OpenAI-compatible one under /v1 instead of /api).
  TKalvorEngineSettings ServerSettings(const std::u16string& AProgram = u"kalvor",
                                       TServerApiKind AApi = TServerApiKind::Kalvor) {
    std::string base = Server.BaseURL();
    if (AApi == TServerApiKind::OpenAi)
      base.replace(base.size() - 4, 4, "/v1");
    return TKalvorEngineSettings{Utf8ToUtf16(base), AProgram, &State};
  }

  // A fresh state and a new Engine with ASettings; the server is left as it is.
  void StartEngine(const TKalvorEngineSettings& ASettings) {
    State = TModuleState();
    // An engine of a library that has listed its server before: a request goes to the model
    // the list gives, or the fallback, without listing first.
    State.ModelsListed = true;
    Engine = std::make_unique<TKalvorAIEngine>(ASettings);
  }

  // A clean server and a new engine, for each row of a table.
  void Restart() {
    Server.Reset();
    StartEngine(ServerSettings());
  }

  void Install(std::initializer_list<const char16_t*> AIDs) {
    for (const char16_t* id : AIDs)
      State.InstalledModels.push_back({id, TEnginePeer(*Engine).ModelDisplayName(id)});
  }

  // The requests that reached the server; a test that expects one takes the last.
  TRecordedRequest LastRequest() {
    const auto requests = Server.Requests();
    EXPECT_FALSE(requests.empty());
    return requests.empty() ? TRecordedRequest() : requests.back();
  }
};

} // namespace kalvor::test
