// The keep-alive setting: the server's two forms, values of neither form quoted in the failure,
// the environment before the registry, and registry values that cannot be used.
#include "kalvor/settings/KeepAliveSetting.h"
#include "../../net/TestEnvironment.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>

namespace kalvor {
namespace {

// Checks how a keep-alive text becomes either a duration, kept as written, or a number of seconds,
// and what is reported when it is neither. ParseKeepAlive does the reading and is told the source
// so that its failure can name it; RegistryKeepAlive first deals with a missing, empty or wrongly
// typed value. ReadKeepAliveSetting picks the source, and KeepAliveSettingText words the result
// for display. The last test changes the process environment and removes the variable again before
// it ends.
TEST(KeepAliveSettingTest, DurationsAndSeconds) {
  struct TCase {
    std::u16string Value;
    std::u16string Duration; // empty: seconds, or refused when Refused
    // Zero is also a real setting, as in the row "0", so whether a value was read shows in the
    // optional Value and not in this number. A plus sign or a fraction is accepted with a unit
    // ("+5m", "1.5h") but refused without one ("+600", "1.5").
    int64_t Seconds;
    bool Refused;
  } cases[] = {
      {u"30m", u"30m", 0, false},
      {u"1h30m", u"1h30m", 0, false},
      {u"90s", u"90s", 0, false},
      {u"-5m", u"-5m", 0, false},
      {u"+5m", u"+5m", 0, false},
      {u"1.5h", u"1.5h", 0, false},
      {u".5h", u".5h", 0, false},
      {u"300ms", u"300ms", 0, false},
      {u"2h45m10s", u"2h45m10s", 0, false},
      {u"10\u00B5s", u"10\u00B5s", 0, false},
      {u"600", u"", 600, false},
      {u"-1", u"", -1, false},
      {u"0", u"", 0, false},
      {u"007", u"", 7, false},
      {u"forever", u"", 0, true},
      {u"5", u"", 5, false},
      {u"5x", u"", 0, true},
      {u"m", u"", 0, true},
      {u"1h 30m", u"", 0, true},
      {u" 30m", u"", 0, true},
      {u"--5m", u"", 0, true},
      {u"-", u"", 0, true},
      {u"+600", u"", 0, true},
      {u"1.5", u"", 0, true},
      {u"1e3", u"", 0, true},
      {u"5M", u"", 0, true},
      {u"1234567890123456", u"", 0, true},
      {u"1234567890123456s", u"", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Value));
    const TKeepAliveSetting setting = ParseKeepAlive(c.Value, TKeepAliveSource::Environment);
    EXPECT_EQ(setting.Source, TKeepAliveSource::Environment);
    if (c.Refused) {
      EXPECT_FALSE(setting.Value);
      EXPECT_EQ(setting.Failure.Kind, TFailureKind::BadAddress);
      // Compared whole, so the value must be quoted exactly as given, including the leading space
      // of " 30m".
      EXPECT_EQ(setting.Failure.Text,
                u"The keep-alive time \"" + c.Value +
                    u"\" set in KALVOR_KEEP_ALIVE cannot be read: use a duration such as \"30m\" "
                    u"or \"1h30m\", or a whole number of seconds such as \"600\" (\"-1\": "
                    u"always).");
      continue;
    }
    // Stops here if there is no value, since the lines below dereference the optional.
    ASSERT_TRUE(setting.Value);
    EXPECT_FALSE(setting.Failure);
    EXPECT_EQ(setting.Value->Duration, c.Duration);
    EXPECT_EQ(setting.Value->Seconds, c.Seconds);
  }
}

TEST(KeepAliveSettingTest, TheRegistryValue) {
  struct TCase {
    std::optional<TRegistryValue> Value;
    // False both for a value that is not set and for one that is refused; the failure text tells
    // them apart, and it is empty when nothing is wrong.
    bool Set;
    std::u16string Failure;
  } cases[] = {
      {std::nullopt, false, u""},
      {TRegistryValue{true, u"", u"REG_SZ", ""}, false, u""},
      {TRegistryValue{true, u"1h", u"REG_SZ", ""}, true, u""},
      {TRegistryValue{false, u"", u"REG_DWORD", ""}, false,
       u"The registry value HKEY_CURRENT_USER\\Software\\Kalvor\\Plugin\\KeepAlive is of type "
       u"REG_DWORD; the keep-alive time must be a text (REG_SZ)."},
      {TRegistryValue{true, u"later", u"REG_SZ", ""}, false,
       u"The keep-alive time \"later\" set in the registry value "
       u"HKEY_CURRENT_USER\\Software\\Kalvor\\Plugin\\KeepAlive cannot be read: use a duration "
       u"such as \"30m\" or \"1h30m\", or a whole number of seconds such as \"600\" (\"-1\": "
       u"always)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value ? Utf16ToUtf8(c.Value->Type + u" " + c.Value->Text) : "missing");
    const TKeepAliveSetting setting = RegistryKeepAlive(c.Value);
    EXPECT_EQ(setting.Value.has_value(), c.Set);
    EXPECT_EQ(setting.Failure.Text, c.Failure);
  }
}

TEST(KeepAliveSettingTest, TheEnvironmentComesFirstAndEmptyCountsAsNotSet) {
  test::SetTestEnvironment("KALVOR_KEEP_ALIVE", "45m");
  TKeepAliveSetting setting = ReadKeepAliveSetting();
  ASSERT_TRUE(setting.Value);
  EXPECT_EQ(setting.Value->Duration, u"45m");
  EXPECT_EQ(KeepAliveSettingText(setting), u"45m (from KALVOR_KEEP_ALIVE)");
  test::SetTestEnvironment("KALVOR_KEEP_ALIVE", "-1");
  // A plain number is shown with its unit added, whereas a duration such as "45m" already carries
  // one.
  EXPECT_EQ(KeepAliveSettingText(ReadKeepAliveSetting()), u"-1 seconds (from KALVOR_KEEP_ALIVE)");
  test::SetTestEnvironment("KALVOR_KEEP_ALIVE", "");
  setting = ReadKeepAliveSetting();
  // Rules out the environment and no more, because an empty variable sends the reader on to the
  // registry, whose content depends on the machine.
  EXPECT_NE(setting.Source, TKeepAliveSource::Environment);
  test::SetTestEnvironment("KALVOR_KEEP_ALIVE", nullptr);
  // Uses a default setting instead of reading one, so a value stored in the registry cannot change
  // the expected text.
  EXPECT_EQ(KeepAliveSettingText(TKeepAliveSetting()), u"not set: the server's own default");
}

} // namespace
} // namespace kalvor
