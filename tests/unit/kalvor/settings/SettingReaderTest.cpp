// The one setting reader: what a registry value gives, how a source is named and how a bad value
// is quoted, the same for every setting.
#include "kalvor/settings/SettingReader.h"

#include <gtest/gtest.h>

namespace kalvor {
namespace {

constexpr TSettingNames kNames{u"KALVOR_SOMETHING", u"Something", u"the something"};

TRegistryValue Text(std::u16string AText) {
  return {true, std::move(AText), u"REG_SZ", {}};
}

TEST(SettingReader, RegistryValueAsText) {
  const std::u16string path =
      u"The registry value HKEY_CURRENT_USER\\Software\\Kalvor\\Plugin\\Something";
  struct TCase {
    const char* Name;
    std::optional<TRegistryValue> Value;
    TSettingSource Source;
    std::optional<std::u16string> Text;
    std::u16string Problem;
  } cases[] = {
      {"missing", std::nullopt, TSettingSource::Default, std::nullopt, u""},
      {"empty", Text(u""), TSettingSource::Default, std::nullopt, u""},
      {"text", Text(u"x y"), TSettingSource::Registry, u"x y", u""},
      {"dword", TRegistryValue{false, u"", u"REG_DWORD", {}}, TSettingSource::Registry,
       std::nullopt, path + u" is of type REG_DWORD; the something must be a text (REG_SZ)."},
      {"nul", Text(std::u16string(u"a\0b", 3)), TSettingSource::Registry, std::nullopt,
       path + u" holds a NUL character; the something must be one text without it."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSettingText text = RegistrySettingText(kNames, c.Value);
    EXPECT_EQ(text.Source, c.Source);
    EXPECT_EQ(text.Text, c.Text);
    EXPECT_EQ(text.Problem, c.Problem);
  }
}

TEST(SettingReader, SourcesAndQuotes) {
  EXPECT_EQ(SettingSourceName(kNames, TSettingSource::Environment), u"KALVOR_SOMETHING");
  EXPECT_EQ(SettingSourceName(kNames, TSettingSource::Registry),
            u"the registry value HKEY_CURRENT_USER\\Software\\Kalvor\\Plugin\\Something");
  EXPECT_EQ(SettingSourceName(kNames, TSettingSource::Default), u"the built-in default");
  EXPECT_EQ(QuotedSettingValue(u"abc"), u"\"abc\"");
  const std::u16string quoted = QuotedSettingValue(std::u16string(kQuotedValueUnits * 2, u'x'));
  EXPECT_LT(quoted.size(), kQuotedValueUnits + 8);
  EXPECT_EQ(quoted.front(), u'"');
  EXPECT_EQ(quoted.back(), u'"');
}

struct TSetting {
  int Value = 0;
  TSettingSource Source = TSettingSource::Default;
  std::u16string Failure;
};

TEST(SettingReader, SettingFromEachKindOfRead) {
  const auto parse = [](const std::u16string& AText, TSettingSource ASource) {
    return TSetting{static_cast<int>(AText.size()), ASource, {}};
  };
  const auto refuse = [](TSettingSource ASource, std::u16string AWhy) {
    return TSetting{-1, ASource, std::move(AWhy)};
  };
  const TSetting byDefault = SettingFrom(TSettingText{}, TSetting{7}, parse, refuse);
  EXPECT_EQ(byDefault.Value, 7);
  const TSetting parsed = SettingFrom(TSettingText{TSettingSource::Environment, u"abc", {}},
                                      TSetting{7}, parse, refuse);
  EXPECT_EQ(parsed.Value, 3);
  EXPECT_EQ(parsed.Source, TSettingSource::Environment);
  const TSetting refused = SettingFrom(TSettingText{TSettingSource::Registry, std::nullopt, u"no"},
                                       TSetting{7}, parse, refuse);
  EXPECT_EQ(refused.Value, -1);
  EXPECT_EQ(refused.Failure, u"no");
}

} // namespace
} // namespace kalvor
