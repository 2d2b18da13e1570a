// Unloading the DLL while its background model listing still waits for the server: the unload
// neither hangs nor crashes, the worker keeps the code mapped until it has left, and the library
// loads and works again afterwards.
#include "PluginLibrary.h"

#include "support/TestServer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kalvor {
namespace {

bool WaitUntilUnloaded(int ATimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  while (GetModuleHandleW(L"kalvor.dll")) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(Unload, WhileTheBackgroundListingIsInFlight) {
  test::TTestServer server;
  server.Reset(R"(["llama3.2:latest"])");
  server.Script(R"([{"path":"/api/tags","gate":"unload","body":"{\"models\":[]}"}])");
  TPluginLibrary library;
  ASSERT_TRUE(library.Load("kalvor.dll")) << library.Error();
  EXPECT_EQ(library.Init(), -1);
  server.WaitForRequests(1, 10000);

  const auto before = std::chrono::steady_clock::now();
  library.Unload();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_NE(GetModuleHandleW(L"kalvor.dll"), nullptr) << "the worker holds the module";

  server.ReleaseGate("unload");
  EXPECT_TRUE(WaitUntilUnloaded(10000));

  ASSERT_TRUE(library.Load("kalvor.dll")) << library.Error();
  EXPECT_EQ(library.GetEngineType(), 8);
  EXPECT_EQ(library.CheckConnection(), -1);
  library.Unload();
}

// The process ends while the listing waits: nothing may crash on the way out.
TEST(Unload, ProcessExitWhileTheBackgroundListingIsInFlight) {
  test::TTestServer server;
  server.Reset();
  server.Script(R"([{"path":"/api/tags","hold":true}])");
  static TPluginLibrary library; // stays loaded until the process exits
  ASSERT_TRUE(library.Load("kalvor.dll")) << library.Error();
  EXPECT_EQ(library.Init(), -1);
  server.WaitForRequests(1, 10000);
}

} // namespace
} // namespace kalvor
