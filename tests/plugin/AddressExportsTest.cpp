// The built library with the server address set as its user sets it (KALVOR_HOST natively, the
// per-user registry value under Windows): its engine talks to the scripted server on this build's
// port instead of the default one, and an unusable value fails the exports with the value quoted.
#include "PluginLibrary.h"
#include "UserServerAddress.h"
#include "support/TestText.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kalvor {
namespace {

using test::Narrow;

class AddressExportsTest : public ::testing::Test {
protected:
  TPluginLibrary Library;
  test::TTestServer Server;

  void SetUp() override { Server.Reset(R"(["qwen2:7b"])"); }
  // The library reads the setting once, when its engine first needs it, so each case loads it.
  void Load() { ASSERT_TRUE(Library.Load(KALVOR_LIBRARY_PATH)) << Library.Error(); }
};

TEST_F(AddressExportsTest, TheLibraryTalksToTheConfiguredServer) {
  const test::TUserServerAddress setting(Server.HostPort().c_str());
  Load();
  EXPECT_EQ(Library.CheckConnection(), -1) << Narrow(Library.GetLastEngineError());
  EXPECT_EQ(Narrow(Library.GetSupportedModelIDs()), "qwen2:7b");
  const char16_t* out = nullptr;
  EXPECT_EQ(Library.GenerateText(u"Hi", u"Model=qwen2:7b", &out), -1)
      << Narrow(Library.GetLastEngineError());
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Path, "/api/tags");
  EXPECT_EQ(requests[1].Path, "/api/ps"); // what runs, before the model's first request
  EXPECT_EQ(requests[2].Path, "/api/generate");
  for (const auto& request : requests)
    EXPECT_EQ(request.Headers.at("host"), Server.HostPort());
  Library.Unload();
}

TEST_F(AddressExportsTest, AnUnusableSettingFailsTheExportsWithTheValueQuoted) {
  const test::TUserServerAddress setting(("http://" + Server.HostPort() + "/?x").c_str());
  Load();
  const std::string expected = "The model server address \"http://" + Server.HostPort() +
                               "/?x\" set in " + test::TUserServerAddress::SourceName() +
                               " cannot be used: a query or fragment does not belong in it.";
  EXPECT_EQ(Library.Init(), -1);
  EXPECT_EQ(Library.CheckConnection(), 0);
  EXPECT_EQ(Narrow(Library.GetLastEngineError()), expected);
  const char16_t* out = nullptr;
  EXPECT_EQ(Library.GenerateText(u"Hi", u"", &out), 0);
  EXPECT_EQ(Narrow(out), "");
  EXPECT_EQ(Narrow(Library.GetLastEngineError()), expected);
  EXPECT_EQ(Server.Requests().size(), 0u);
  Library.Unload();
}

TEST_F(AddressExportsTest, TheVariableComesBeforeTheRegistry) {
  if (!test::TUserServerAddress::IsRegistry())
    GTEST_SKIP() << "the setting is the variable itself here";
  const test::TUserServerAddress setting("a b");
  test::TUserServerAddress::SetVariable(Server.HostPort().c_str());
  Load();
  EXPECT_EQ(Library.CheckConnection(), -1) << Narrow(Library.GetLastEngineError());
  EXPECT_EQ(Server.Requests().size(), 1u);
  Library.Unload();
}

} // namespace
} // namespace kalvor
