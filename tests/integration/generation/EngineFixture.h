// A fresh engine against the scripted test server for each test, with its own module state.
// Shared by the generation and translation tests; it sends nothing by itself but the reset.
#pragma once

#include "ReplySteps.h"
#include "support/TestText.h"

#include "kalvor/KalvorAIEngine.h"
#include "platform/Utf16.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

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

  // A clean server and a new engine, for each row of a table.
  void Restart() {
    Server.Reset();
    State = TModuleState();
    Engine = std::make_unique<TKalvorAIEngine>(
        TKalvorEngineSettings{Utf8ToUtf16(Server.BaseURL()), u"kalvor", &State});
  }

  void Install(std::initializer_list<const char16_t*> AIDs) {
    for (const char16_t* id : AIDs)
      State.InstalledModels.push_back({id, Engine->ModelDisplayName(id)});
  }

  // The requests that reached the server; a test that expects one takes the last.
  TRecordedRequest LastRequest() {
    const auto requests = Server.Requests();
    EXPECT_FALSE(requests.empty());
    return requests.empty() ? TRecordedRequest() : requests.back();
  }
};

} // namespace kalvor::test
