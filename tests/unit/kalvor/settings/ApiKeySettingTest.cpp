// The key for a gateway: the environment before the registry, the registry value as text or
// protected, every form that cannot be used named without the key, the header value, and the
// masking of a server's text that echoes the key.
#include "../../net/TestEnvironment.h"
#include "support/TestText.h"

#include "kalvor/settings/ApiKeySetting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kalvor {
namespace {

using namespace std::string_literals;
using test::Narrow;

// Follows a key from where it is stored to where it is used. ReadApiKeySetting starts from the
// process environment, while RegistryApiKeySetting is handed a ready value and an unprotect
// function, so the registry tables run without a real registry. Both give a TApiKeySetting whose
// key, source and failure then decide the text shown, the request header and what is masked. The
// environment variable is shared by the whole process, so the tests that set it remove it at their
// end.
constexpr char kKey[] = "sk-Secret_123.x";

// Stands in for the system's unprotection: the "protected" bytes are the key reversed, and
// "broken" cannot be unprotected, and "empty inside" holds an empty text.
std::optional<std::string> ReversingUnprotect(std::string_view AProtected) {
  if (AProtected == "broken")
    return std::nullopt;
  if (AProtected == "empty inside")
    return std::string();
  // Reversing twice gives the text back, so the stored "x.321_terceS-ks" unprotects to
  // "sk-Secret_123.x". Stored and plain forms differ visibly, which lets a test tell which of the
  // two leaked into a message.
  return std::string(AProtected.rbegin(), AProtected.rend());
}

// Takes a std::string rather than a C string so that a NUL inside the bytes survives:
// "terceS\0ks"s arrives with all nine bytes. The leading false and the empty text match the other
// values here that are not REG_SZ; the content travels in the bytes alone.
TRegistryValue Binary(std::string ABytes) {
  return TRegistryValue{false, u"", u"REG_BINARY", std::move(ABytes)};
}

TEST(ApiKeySettingTest, EnvironmentComesFirstAndEmptyCountsAsNotSet) {
  struct TCase {
    const char* Environment;
    const char* Key;
    TApiKeySource Source;
  } cases[] = {
      {nullptr, "", TApiKeySource::None},
      {"", "", TApiKeySource::None},
      {kKey, kKey, TApiKeySource::Environment},
      {"K", "K", TApiKeySource::Environment},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Environment ? c.Environment : "(not set)");
    test::SetTestEnvironment("KALVOR_API_KEY", c.Environment);
    // With the variable unset or empty the reader goes on to the registry, so None in the first
    // two rows also needs a user without a stored ApiKey value.
    const TApiKeySetting setting = ReadApiKeySetting();
    EXPECT_FALSE(setting.Failure) << Narrow(setting.Failure.Text);
    EXPECT_EQ(setting.Key, c.Key);
    EXPECT_EQ(setting.Source, c.Source);
    EXPECT_EQ(setting.IsSet(), *c.Key != '\0');
  }
  // The last row leaves "K" in the environment, which would hide the registry from any later
  // reader in this process.
  test::SetTestEnvironment("KALVOR_API_KEY", nullptr);
}

TEST(ApiKeySettingTest, RegistryValueAsTextOrProtected) {
  struct TCase {
    const char* Name;
    // No value at all is a different input from an empty one, yet both must end as "no key"
    // without a failure.
    std::optional<TRegistryValue> Value;
    const char* Key;
    TApiKeySource Source;
  } cases[] = {
      {"missing", std::nullopt, "", TApiKeySource::None},
      {"empty text", TRegistryValue{true, u"", u"REG_SZ"}, "", TApiKeySource::None},
      {"empty binary", Binary(""), "", TApiKeySource::None},
      {"text", TRegistryValue{true, u"sk-Secret_123.x", u"REG_SZ"}, kKey,
       TApiKeySource::RegistryPlain},
      {"protected", Binary("x.321_terceS-ks"), kKey, TApiKeySource::RegistryProtected},
      {"protected empty text", Binary("empty inside"), "", TApiKeySource::None},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TApiKeySetting setting = RegistryApiKeySetting(c.Value, ReversingUnprotect);
    EXPECT_FALSE(setting.Failure) << Narrow(setting.Failure.Text);
    EXPECT_EQ(setting.Key, c.Key);
    // An empty text inside protected bytes reports None, not RegistryProtected: the source tells
    // where a usable key came from, and here there is none.
    EXPECT_EQ(setting.Source, c.Source);
  }
}

// Every value that cannot be used names where it is and what is wrong, and never shows the key
// (nor the part of it before a NUL or a bad character).
TEST(ApiKeySettingTest, ValuesThatCannotBeUsedAreNamedWithoutTheKey) {
  // Begins the failures about the stored value itself, such as its type or a NUL in a text.
  // Failures about the characters of a key begin with "The API key set in" instead, so those rows
  // spell out their own text.
  const std::u16string registryValue =
      u"The registry value HKEY_CURRENT_USER\\Software\\Kalvor\\Plugin\\ApiKey";
  struct TCase {
    const char* Name;
    std::optional<TRegistryValue> Value;
    // Set even when the value is refused. A wrong type such as REG_DWORD counts as RegistryPlain;
    // REG_BINARY counts as RegistryProtected even if unprotecting fails.
    TApiKeySource Source;
    // A part of the expected message, searched for rather than compared whole, so a row may give
    // just the words that matter to it.
    std::u16string Text;
  } cases[] = {
      {"a number", TRegistryValue{false, u"", u"REG_DWORD"}, TApiKeySource::RegistryPlain,
       registryValue + u" is of type REG_DWORD; the API key must be a text (REG_SZ) or stored "
                       u"protected by \"kalvor-host set-key\" (REG_BINARY)."},
      {"expandable text", TRegistryValue{false, u"", u"REG_EXPAND_SZ"},
       TApiKeySource::RegistryPlain, registryValue + u" is of type REG_EXPAND_SZ"},
      {"text with a NUL", TRegistryValue{true, u"sk-Secret\0_123"s, u"REG_SZ"},
       TApiKeySource::RegistryPlain,
       registryValue + u" holds a NUL character; the API key must be one text without it."},
      {"text beginning with a NUL", TRegistryValue{true, u"\0sk-Secret"s, u"REG_SZ"},
       TApiKeySource::RegistryPlain, registryValue + u" holds a NUL character"},
      {"text with a space", TRegistryValue{true, u"sk-Secret 123", u"REG_SZ"},
       TApiKeySource::RegistryPlain,
       u"The API key set in the registry value HKEY_CURRENT_USER\\Software\\Kalvor\\Plugin\\ApiKey "
       u"cannot be used: it holds a space, a line end or another character that is not printable "
       u"ASCII"},
      {"text with a line end", TRegistryValue{true, u"sk-Secret\r\n", u"REG_SZ"},
       TApiKeySource::RegistryPlain, u"a line end"},
      {"text beyond ASCII", TRegistryValue{true, u"sk-Secr\u00E9t", u"REG_SZ"},
       TApiKeySource::RegistryPlain, u"not printable ASCII"},
      {"not unprotectable", Binary("broken"), TApiKeySource::RegistryProtected,
       registryValue + u" cannot be unprotected: it was stored for another user or on another "
                       u"machine, or it is damaged. Store the key again with \"kalvor-host "
                       u"set-key\"."},
      {"protected key with a NUL", Binary("terceS\0ks"s), TApiKeySource::RegistryProtected,
       u"The API key set in the registry value HKEY_CURRENT_USER\\Software\\Kalvor\\Plugin\\ApiKey "
       u"cannot be used: it holds a NUL character."},
      {"protected key with a tab", Binary("terceS\tks"), TApiKeySource::RegistryProtected,
       u"not printable ASCII"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TApiKeySetting setting = RegistryApiKeySetting(c.Value, ReversingUnprotect);
    EXPECT_EQ(setting.Source, c.Source);
    EXPECT_TRUE(setting.Key.empty());
    if (c.Text.empty()) {
      EXPECT_FALSE(setting.Failure);
      continue;
    }
    ASSERT_EQ(setting.Failure.Kind, TFailureKind::BadAddress);
    const std::u16string& text = setting.Failure.Text;
    EXPECT_NE(text.find(c.Text), std::u16string::npos) << Narrow(text);
    // Looks for a piece of the key, not the whole: for "sk-Secret 123" a message quoting just the
    // part before the space would still be caught.
    EXPECT_EQ(text.find(u"Secre"), std::u16string::npos) << Narrow(text);
    // The same check for the stored bytes: "terceS\tks" must not be quoted in its reversed form
    // either.
    EXPECT_EQ(text.find(u"terce"), std::u16string::npos) << Narrow(text);
    EXPECT_EQ(ApiKeySettingText(setting), text);
    // A refused key yields no header value at all, so it cannot reach a server in part.
    EXPECT_EQ(AuthorizationHeaderValue(setting), "");
  }
}

TEST(ApiKeySettingTest, EnvironmentValueThatCannotBeUsedIsNamedWithoutTheKey) {
  struct TCase {
    const char* Value;
    // These fragments all occur in the one sentence the registry table spells out, so a match
    // shows the kind of failure rather than which character caused it.
    const char16_t* Reason;
  } cases[] = {
      {"sk-Secret 123", u"a space"},
      {"sk-Secret\t123", u"not printable ASCII"},
      {"sk-Secret\n", u"a line end"},
      {"sk-Secr\xC3\xA9t", u"not printable ASCII"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    test::SetTestEnvironment("KALVOR_API_KEY", c.Value);
    const TApiKeySetting setting = ReadApiKeySetting();
    ASSERT_EQ(setting.Failure.Kind, TFailureKind::BadAddress);
    EXPECT_EQ(setting.Source, TApiKeySource::Environment);
    const std::u16string& text = setting.Failure.Text;
    EXPECT_NE(text.find(u"The API key set in KALVOR_API_KEY cannot be used: "),
              std::u16string::npos)
        << Narrow(text);
    EXPECT_NE(text.find(c.Reason), std::u16string::npos) << Narrow(text);
    // One letter shorter than the fragment in the registry test, because in "sk-Secr\xC3\xA9t" the
    // accented letter follows directly after the "r".
    EXPECT_EQ(text.find(u"Secr"), std::u16string::npos) << Narrow(text);
  }
  test::SetTestEnvironment("KALVOR_API_KEY", nullptr);
}

// Without the system's protection (natively) a protected value says that only Windows reads it;
// on Windows bytes that are no protected data cannot be unprotected.
TEST(ApiKeySettingTest, ProtectedValueThatTheSystemCannotUnprotect) {
  // Leaves out the unprotect function, so the system's own one is used and the outcome depends on
  // the platform.
  const TApiKeySetting setting = RegistryApiKeySetting(Binary("not protected by anyone"));
  ASSERT_EQ(setting.Failure.Kind, TFailureKind::BadAddress);
  EXPECT_EQ(setting.Source, TApiKeySource::RegistryProtected);
  const std::u16string& text = setting.Failure.Text;
  EXPECT_NE(text.find(u"Software\\Kalvor\\Plugin\\ApiKey"), std::u16string::npos) << Narrow(text);
  // Either wording passes, since the same test runs with and without the system's protection; the
  // failure kind and the source must agree on both.
  EXPECT_TRUE(text.find(u"cannot be unprotected") != std::u16string::npos ||
              text.find(u"only Windows can unprotect") != std::u16string::npos)
      << Narrow(text);
}

TEST(ApiKeySettingTest, WhatInfoShowsAndTheHeaderValue) {
  struct TCase {
    TApiKeySource Source;
    const char* Key;
    const char16_t* Shown;
    const char* Header;
  } cases[] = {
      {TApiKeySource::None, "", u"none", ""},
      {TApiKeySource::Environment, kKey, u"set (from KALVOR_API_KEY)", "Bearer sk-Secret_123.x"},
      {TApiKeySource::RegistryPlain, kKey,
       u"set (from the registry value HKEY_CURRENT_USER\\Software\\Kalvor\\Plugin\\ApiKey, stored "
       u"as plain text)",
       "Bearer sk-Secret_123.x"},
      {TApiKeySource::RegistryProtected, kKey,
       u"set (from the registry value HKEY_CURRENT_USER\\Software\\Kalvor\\Plugin\\ApiKey, "
       u"protected for this user)",
       "Bearer sk-Secret_123.x"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Narrow(c.Shown));
    // Filled by hand, with no failure, so neither the environment nor the registry plays a part
    // and the source alone picks the wording.
    TApiKeySetting setting;
    setting.Source = c.Source;
    setting.Key = c.Key;
    EXPECT_EQ(ApiKeySettingText(setting), c.Shown);
    // With no key the value is empty, not a bare "Bearer " with nothing after it.
    EXPECT_EQ(AuthorizationHeaderValue(setting), c.Header);
  }
}

// A key longer than any real one is refused by its length, never carried, and never quoted.
TEST(ApiKeySettingTest, AKeyPastTheBoundIsRefusedWithItsLength) {
  struct TCase {
    // The bound itself is still accepted and one character more is refused. The last row, 1048576
    // characters, shows that the message stays free of the key however long it is.
    size_t Length;
    bool Refused;
  } cases[] = {{kMaxApiKeyLength, false}, {kMaxApiKeyLength + 1, true}, {1024 * 1024, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Length);
    // Every character is printable ASCII, so the length is the one thing that can get this key
    // refused.
    const std::string key(c.Length, 'k');
    const TApiKeySetting setting = ParseApiKey(key, TApiKeySource::Environment);
    EXPECT_EQ(setting.IsSet(), !c.Refused);
    if (!c.Refused)
      continue;
    EXPECT_EQ(setting.Failure.Kind, TFailureKind::BadAddress);
    const std::string text = Narrow(setting.Failure.Text);
    EXPECT_NE(text.find("KALVOR_API_KEY"), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(c.Length)), std::string::npos) << text;
    // Eight in a row, because a single "k" may well occur in the message's own words.
    EXPECT_EQ(text.find("kkkkkkkk"), std::string::npos) << text;
  }
}

TEST(ApiKeySettingTest, MaskingReplacesEveryOccurrence) {
  struct TCase {
    const char* Key;
    const char* Text;
    // Matches are taken from left to right and do not overlap: "aa" in "aaa" masks the first two
    // letters and leaves the third, and "sk-1sk-1" gives two masks side by side. For a long key a
    // piece of eight characters is enough: "sk-01234" is masked, while "9abcdef", with seven,
    // stays. An empty key must match nothing, or it would match everywhere.
    const char* Masked;
  } cases[] = {
      {"sk-1", "invalid api key sk-1", "invalid api key ***"},
      {"sk-1", "sk-1", "***"},
      {"sk-1", "\"sk-1\" and again sk-1sk-1.", "\"***\" and again ******."},
      {"sk-1", "nothing to hide, sk-2, sk-", "nothing to hide, sk-2, sk-"},
      {"aa", "aaa", "***a"},
      {"", "text with no key set", "text with no key set"},
      {"sk-1", "", ""},
      {"K", "\xC3\xA9K\xC3\xA9", "\xC3\xA9***\xC3\xA9"},
      // A cut or an echo of part of the key: every run of eight or more of its characters.
      {"sk-0123456789abcdef", "error: sk-0123456789\xE2\x80\xA6", "error: ***\xE2\x80\xA6"},
      {"sk-0123456789abcdef", "\"456789abcdef\" refused", "\"***\" refused"},
      {"sk-0123456789abcdef", "sk-0123 and 89abcdef", "sk-0123 and ***"},
      {"sk-0123456789abcdef", "sk-01234 9abcdef", "*** 9abcdef"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + " in " + c.Text);
    TApiKeySetting setting;
    setting.Key = c.Key;
    EXPECT_EQ(MaskApiKey(std::string_view(c.Text), setting), c.Masked);
    // The narrow and the wide overload have to agree on every row, so a change to the matching in
    // one needs the same in the other.
    EXPECT_EQ(MaskApiKey(test::Wide(c.Text), setting), test::Wide(c.Masked));
  }
}

} // namespace
} // namespace kalvor
