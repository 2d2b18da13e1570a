// ProxyMode 2 on Windows: the per-user Internet Settings values are read for every wrapper and
// decide the proxy; the test writes them itself and puts the user's values back afterwards.
#include "HTTPFixture.h"
#include "HTTPTestSupport.h"
#include "net/SystemProxy.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace kalvor::test {
namespace {

// Relative to HKEY_CURRENT_USER. These are the user's live settings, so other programs can see the
// test's values until they are restored.
const wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// One registry value as it was, to be written back exactly.
class TSavedValue {
public:
  // The first query passes no buffer and yields only type and size; the second fetches the bytes.
  // For a missing value size stays 0 and fData is empty.
  TSavedValue(HKEY AKey, const wchar_t* AName) : fKey(AKey), fName(AName) {
    DWORD size = 0;
    fPresent = RegQueryValueExW(AKey, AName, nullptr, &fType, nullptr, &size) == ERROR_SUCCESS;
    fData.resize(size);
    if (fPresent && size)
      RegQueryValueExW(AKey, AName, nullptr, &fType, fData.data(), &size);
  }
  // Writes the old type and bytes back, or deletes a value that did not exist before. The key must
  // still be open at this point.
  ~TSavedValue() {
    if (fPresent)
      RegSetValueExW(fKey, fName, 0, fType, fData.data(), static_cast<DWORD>(fData.size()));
    else
      RegDeleteValueW(fKey, fName);
  }

private:
  // Borrowed, not closed here; the caller keeps it open for longer than this object lives.
  HKEY fKey;
  const wchar_t* fName;
  bool fPresent = false;
  DWORD fType = 0;
  // Raw bytes with whatever terminator was stored, so the value goes back unchanged whatever its
  // type.
  std::vector<BYTE> fData;
};

// No value means the registry value is removed; the result of the deletion is ignored, since it
// may be missing already. A failed ASSERT_EQ leaves only this helper, not the calling test.
void SetDword(HKEY AKey, const wchar_t* AName, std::optional<DWORD> AValue) {
  if (!AValue) {
    RegDeleteValueW(AKey, AName);
    return;
  }
  const DWORD value = *AValue;
  ASSERT_EQ(RegSetValueExW(AKey, AName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof(value)),
            ERROR_SUCCESS);
}

void SetString(HKEY AKey, const wchar_t* AName, std::optional<std::wstring> AValue) {
  if (!AValue) {
    RegDeleteValueW(AKey, AName);
    return;
  }
  // The size is in bytes and includes the terminating null: "a:1" is stored as 4 characters, 8
  // bytes.
  ASSERT_EQ(RegSetValueExW(AKey, AName, 0, REG_SZ, reinterpret_cast<const BYTE*>(AValue->c_str()),
                           static_cast<DWORD>((AValue->size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

class SystemProxyTest : public THTTPTest {};

TEST_F(SystemProxyTest, RegistryValuesTable) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  {
    // The inner block exists for these two: their destructors run at its end, before RegCloseKey,
    // and also when an ASSERT in the block leaves the test early.
    const TSavedValue savedEnable(key, L"ProxyEnable"), savedServer(key, L"ProxyServer");
    const std::wstring open = std::to_wstring(kOpenProxyPort);
    struct TCase {
      const char* Name;
      std::optional<DWORD> Enable;
      std::optional<std::wstring> Server;
      const char16_t* Address;
      int32_t Port;
      bool Proxied;
    };
    const TCase cases[] = {
        {"http entry", 1, L"http=127.0.0.1:" + open + L";https=b:2", u"127.0.0.1", kOpenProxyPort,
         true},
        {"one proxy for all", 1, L"127.0.0.1:" + open, u"127.0.0.1", kOpenProxyPort, true},
        {"disabled", 0, L"127.0.0.1:" + open, u"", 0, false},
        {"enable value missing", std::nullopt, L"127.0.0.1:" + open, u"", 0, false},
        {"server value missing", 1, std::nullopt, u"", 0, false},
        {"no port: port 80 as Windows uses it (closed here), then direct", 1, L"127.0.0.1",
         u"127.0.0.1", 80, false},
        {"a form Windows does not write: refused, direct", 1, L"u:pw@127.0.0.1:" + open, u"", 0,
         false},
        {"port not a number", 1, L"127.0.0.1:x", u"", 0, false},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Name);
      SetDword(key, L"ProxyEnable", c.Enable);
      SetString(key, L"ProxyServer", c.Server);
      Settings().ProxyMode = 2;
      // Mode 2 takes no credentials from the registry, so these leftovers must be gone after the
      // transfer, whether or not a proxy was found.
      Settings().ProxyUser = u"stale";
      Settings().ProxyPassword = u"stale";
      TCallbackLog log;
      EXPECT_TRUE(Succeeded(
          PostWithProxyFallback(U16(OriginAddress("/echo")), "{}", log.Proc(), log.Options())));
      EXPECT_EQ(Settings().ProxyAddress, c.Address);
      EXPECT_EQ(Settings().ProxyPort, c.Port);
      EXPECT_EQ(Settings().ProxyUser, u"");
      EXPECT_EQ(Settings().ProxyPassword, u"");
      // The proxied pattern stops before squid's version; the direct one includes the closing
      // quote and so matches only an empty Via.
      EXPECT_NE(log.Answer.find(c.Proxied ? R"("via": "1.1 kalvor-http-test)" : R"("via": "")"),
                std::string::npos)
          << log.Answer;
    }
    // A form Windows does not write is refused with a text that quotes it, password masked.
    SetDword(key, L"ProxyEnable", 1);
    SetString(key, L"ProxyServer", std::wstring(L"u:s3cret@127.0.0.1:") + open);
    // Read directly, because the refusal and its text are in the returned value, while the
    // settings would show only an empty address.
    const TSystemProxy refused = ReadSystemProxy();
    EXPECT_EQ(refused.Failure.Kind, TFailureKind::BadAddress);
    EXPECT_EQ(refused.Address, u"");
    EXPECT_NE(refused.Failure.Text.find(u"\"u:***@127.0.0.1:"), std::u16string::npos);
    EXPECT_EQ(refused.Failure.Text.find(u"s3cret"), std::u16string::npos);
    // A value of another type counts as missing.
    const std::wstring text = L"1";
    // Written without SetDword, which can store only REG_DWORD. The server value set next is
    // valid, so the type of ProxyEnable alone accounts for finding no proxy.
    ASSERT_EQ(RegSetValueExW(key, L"ProxyEnable", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    SetString(key, L"ProxyServer", L"127.0.0.1:" + open);
    Settings().ProxyMode = 2;
    // Constructing the wrapper is enough to read the registry into the settings; no transfer is
    // started.
    THTTPWrapper wrapper(nullptr);
    EXPECT_EQ(Settings().ProxyAddress, u"");
    EXPECT_EQ(Settings().ProxyPort, 0);
  }
  RegCloseKey(key);
}

} // namespace
} // namespace kalvor::test
