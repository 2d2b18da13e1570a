// The registry value Host stored in a form that is no address text: another type, or a text with
// a NUL inside (at its start, or cutting it short). The library never falls back to the default
// address or uses the value cut: every server operation fails with an error that names the value.
#include "PluginLibrary.h"
#include "UserServerAddress.h"
#include "support/TestText.h"

#include "support/TestServer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvor {
namespace {

using test::Narrow;

// Writes Host as raw bytes of the given type; the setting object restores what was there.
void WriteRawHost(DWORD AType, const std::vector<BYTE>& AData) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Kalvor\\Plugin", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, L"Host", 0, AType, AData.data(), static_cast<DWORD>(AData.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

std::vector<BYTE> TextBytes(const std::u16string& AText) {
  std::vector<BYTE> bytes;
  for (const char16_t c : AText) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  return bytes;
}

TEST(RegistryValueTest, HostOfAnotherFormFailsEveryServerOperationNamingIt) {
  test::TTestServer server;
  server.Reset(R"(["qwen2:7b"])");
  const std::u16string address = test::Wide(server.HostPort());
  using namespace std::string_literals;
  struct TCase {
    const char* Name;
    DWORD Type;
    std::vector<BYTE> Data;
    const char* Reason;
  } cases[] = {
      {"REG_DWORD", REG_DWORD, {1, 0, 0, 0}, "is of type REG_DWORD"},
      {"REG_MULTI_SZ", REG_MULTI_SZ, TextBytes(address + u'\0' + u'\0'), "is of type REG_MULTI_SZ"},
      {"REG_BINARY", REG_BINARY, {1, 2, 3}, "is of type REG_BINARY"},
      {"REG_SZ beginning with NUL", REG_SZ, TextBytes(u"\0"s + address + u'\0'),
       "holds a NUL character"},
      {"REG_SZ cut by a NUL", REG_SZ, TextBytes(address + u'\0' + u"x" + u'\0'),
       "holds a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const test::TUserServerAddress none(nullptr);
    WriteRawHost(c.Type, c.Data);
    TPluginLibrary library;
    ASSERT_TRUE(library.Load(KALVOR_LIBRARY_PATH)) << library.Error();
    const char16_t* out = nullptr;
    const TKalvorBool results[] = {library.CheckConnection(), library.GetIsConfigured(),
                                   library.GenerateText(u"Hi", nullptr, &out)};
    for (const TKalvorBool result : results) {
      EXPECT_EQ(result, 0);
      const std::string error = Narrow(library.GetLastEngineError());
      EXPECT_NE(error.find("Software\\Kalvor\\Plugin\\Host"), std::string::npos) << error;
      EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    }
    library.Unload();
    EXPECT_TRUE(server.Requests().empty()) << "nothing goes to a default or a cut address";
  }
}

} // namespace
} // namespace kalvor
