// Closing the shared library while its background model listing still waits for the server: the
// dlclose neither hangs nor crashes, the worker keeps the library mapped until it has left it,
// and the library loads and works again afterwards. Clean under AddressSanitizer.
#include "PluginLibrary.h"

#include "support/TestServer.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The library is torn down inside dlclose on the worker's thread and loaded again on this one;
// the dynamic loader's own lock orders the two, which the thread sanitizer cannot see. Read by
// that sanitizer only.
extern "C" const char* __tsan_default_suppressions() {
  return "race:KalvorLibraryUnload\n";
}

namespace kalvor {
namespace {

bool IsMapped() {
  void* handle = dlopen(KALVOR_LIBRARY_PATH, RTLD_LAZY | RTLD_NOLOAD);
  if (handle)
    dlclose(handle);
  return handle != nullptr;
}

// The worker's reference goes when its thread ends, which nothing else reports.
bool WaitUntilUnmapped(int ATimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  while (IsMapped()) {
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
  ASSERT_TRUE(library.Load(KALVOR_LIBRARY_PATH, false)) << library.Error();
  EXPECT_EQ(library.Init(), -1);
  server.WaitForRequests(1, 10000);

  library.Unload();
  EXPECT_TRUE(IsMapped()) << "the worker holds the library";

  server.ReleaseGate("unload");
  EXPECT_TRUE(WaitUntilUnmapped(10000));

  ASSERT_TRUE(library.Load(KALVOR_LIBRARY_PATH, false)) << library.Error();
  EXPECT_EQ(library.GetEngineType(), 8);
  EXPECT_EQ(library.CheckConnection(), -1);
  library.Unload();
}

// The process ends while the listing waits: nothing may crash on the way out.
TEST(Unload, ProcessExitWhileTheBackgroundListingIsInFlight) {
  test::TTestServer server;
  server.Reset();
  server.Script(R"([{"path":"/api/tags","hold":true}])");
  static auto* library = new TPluginLibrary; // stays loaded until the process exits
  ASSERT_TRUE(library->Load(KALVOR_LIBRARY_PATH, false)) << library->Error();
  EXPECT_EQ(library->Init(), -1);
  server.WaitForRequests(1, 10000);
}

} // namespace
} // namespace kalvor
