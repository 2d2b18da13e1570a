// The one fixture of the tests that drive a TKalvorAIEngine against the scripted test server: a
// clean server and a fresh engine with the server's base URL. It sends nothing
// by itself but the resets; fixtures that build their engines otherwise derive from it.
#pragma once

#include "support/TestServer.h"
#include "support/TestText.h"

#include "kalvor/EngineSettings.h"
#include "kalvor/KalvorAIEngine.h"
#include "platform/Utf16.h"
#include "support/EnginePeer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace kalvor::test {

class EngineFixture : public ::testing::Test {
protected:
  TTestServer Server;
  std::unique_ptr<TKalvorAIEngine> Engine;

  void SetUp() override { Restart(); }
  void TearDown() override { Server.Reset(); } // ends held replies and open gates

  // Settings for an engine against the server, which speaks AApi (the OpenAI-compatible one
  // under /v1 instead of /api).
  TKalvorEngineSettings ServerSettings(const std::u16string& AProgram = u"kalvor",
                                       TServerApiKind AApi = TServerApiKind::Kalvor) {
    std::string base = Server.BaseURL();
    if (AApi == TServerApiKind::OpenAi)
      base.replace(base.size() - 4, 4, "/v1");
    return TKalvorEngineSettings{Utf8ToUtf16(base), AProgram};
  }

  // A new Engine with ASettings; the server is left as it is.
  void StartEngine(const TKalvorEngineSettings& ASettings) {
    Engine = std::make_unique<TKalvorAIEngine>(ASettings);
    // An engine that has listed its server before: a request goes to the model the list gives,
    // or the fallback, without listing first.
    TEnginePeer(*Engine).SetModelsListed(true);
  }

  // A clean server and a new engine, for each row of a table.
  void Restart() {
    Server.Reset();
    StartEngine(ServerSettings());
  }

  // Appends AIDs to the engine's list, each with its display name.
  void Install(std::initializer_list<const char16_t*> AIDs) {
    TEnginePeer peer(*Engine);
    std::vector<TInstalledModel> models = peer.InstalledModels();
    for (const char16_t* id : AIDs)
      models.push_back({id, peer.ModelDisplayName(id)});
    peer.SetInstalledModels(std::move(models));
  }

  // The engine's installed-model list.
  const std::vector<TInstalledModel>& InstalledModels() {
    return TEnginePeer(*Engine).InstalledModels();
  }

  // The requests that reached the server; a test that expects one takes the last.
  TRecordedRequest LastRequest() {
    const auto requests = Server.Requests();
    EXPECT_FALSE(requests.empty());
    return requests.empty() ? TRecordedRequest() : requests.back();
  }
};

} // namespace kalvor::test
