// The key stored in the real per-user registry, as kalvor-host set-key stores it: protected for
// this user with the system's data protection, written and read through the platform functions,
// and read back by the same reader the library uses. Each row restores the value it found.
#include "support/TestText.h"

#include "kalvor/settings/ApiKeySetting.h"
#include "kalvor/settings/ServerAddress.h"
#include "platform/ProtectedData.h"
#include "platform/RegistryWriter.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include <optional>
#include <string>

namespace kalvor {
namespace {

using test::Narrow;

// The ApiKey value as it was before the test, put back at its end; the variable is removed so
// that the registry decides.
class TSavedApiKey {
public:
  TSavedApiKey() : fSaved(ReadUserRegistryValue(kServerAddressKey, kApiKeyValue)) {
    SetEnvironmentVariableW(L"KALVOR_API_KEY", nullptr);
  }
  ~TSavedApiKey() {
    bool wasThere = false;
    DeleteUserRegistryValue(kServerAddressKey, kApiKeyValue, wasThere);
    if (fSaved && fSaved->Type == u"REG_BINARY")
      WriteUserRegistryBinary(kServerAddressKey, kApiKeyValue, fSaved->Bytes);
  }

private:
  std::optional<TRegistryValue> fSaved;
};

TEST(ApiKeyRegistryTest, ProtectedValueRoundTripsForThisUser) {
  ASSERT_TRUE(HasUserDataProtection());
  ASSERT_TRUE(HasUserRegistry());
  const TSavedApiKey saved;
  struct TCase {
    const char* Key;
  } cases[] = {{"sk-live-0123456789abcdef"}, {"K"}, {"a.b_c~d+e/f=="}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    const std::optional<std::string> protectedKey = ProtectForCurrentUser(c.Key);
    ASSERT_TRUE(protectedKey);
    // A key of a few characters turns up in any random bytes now and then; a longer one in the
    // clear means it was not protected.
    if (std::strlen(c.Key) >= 8) {
      EXPECT_EQ(protectedKey->find(c.Key), std::string::npos) << "stored in the clear";
    }
    ASSERT_EQ(WriteUserRegistryBinary(kServerAddressKey, kApiKeyValue, *protectedKey), u"");
    const std::optional<TRegistryValue> stored =
        ReadUserRegistryValue(kServerAddressKey, kApiKeyValue);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Type, u"REG_BINARY");
    EXPECT_EQ(stored->Bytes, *protectedKey);
    const TApiKeySetting setting = ReadApiKeySetting();
    EXPECT_FALSE(setting.Failure) << Narrow(setting.Failure.Text);
    EXPECT_EQ(setting.Key, c.Key);
    EXPECT_EQ(setting.Source, TApiKeySource::RegistryProtected);
  }
  // The variable still comes first.
  SetEnvironmentVariableW(L"KALVOR_API_KEY", L"from-the-environment");
  EXPECT_EQ(ReadApiKeySetting().Key, "from-the-environment");
  SetEnvironmentVariableW(L"KALVOR_API_KEY", nullptr);

  bool wasThere = false;
  EXPECT_EQ(DeleteUserRegistryValue(kServerAddressKey, kApiKeyValue, wasThere), u"");
  EXPECT_TRUE(wasThere);
  EXPECT_EQ(DeleteUserRegistryValue(kServerAddressKey, kApiKeyValue, wasThere), u"");
  EXPECT_FALSE(wasThere);
  const TApiKeySetting none = ReadApiKeySetting();
  EXPECT_FALSE(none.Failure);
  EXPECT_FALSE(none.IsSet());
}

// Bytes that are no protected data, or protected data that was changed, are named, not used.
TEST(ApiKeyRegistryTest, DamagedProtectedValueIsNamed) {
  const TSavedApiKey saved;
  const std::string whole = *ProtectForCurrentUser("sk-damaged");
  std::string changedEnd = whole;
  changedEnd.back() = static_cast<char>(changedEnd.back() ^ 0x55);
  struct TCase {
    const char* Name;
    std::string Bytes;
  } cases[] = {{"not protected data", "sk-plain-bytes"},
               {"cut short", whole.substr(0, whole.size() / 2)},
               {"its last byte changed", changedEnd}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(WriteUserRegistryBinary(kServerAddressKey, kApiKeyValue, c.Bytes), u"");
    const TApiKeySetting setting = ReadApiKeySetting();
    ASSERT_EQ(setting.Failure.Kind, TFailureKind::BadAddress);
    const std::u16string& text = setting.Failure.Text;
    EXPECT_NE(text.find(u"Software\\Kalvor\\Plugin\\ApiKey cannot be unprotected"),
              std::u16string::npos)
        << Narrow(text);
    EXPECT_EQ(text.find(u"sk-"), std::u16string::npos) << Narrow(text);
  }
}

} // namespace
} // namespace kalvor
