// The one reader of the settings kept beside the server address: the environment variable, then
// the per-user registry value under HKEY_CURRENT_USER\Software\Kalvor\Plugin, then the default.
// An empty value counts as not set; a registry value that is no single text is refused, naming
// it. Each setting gives its names and its parse; the order, the source names and the wording of
// a refusal live here. Reading MUST NOT run under the loader lock (DllMain).
#pragma once

#include "net/AnswerLimits.h"
#include "net/Failure.h"
#include "platform/Registry.h"

#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

inline constexpr char16_t kServerAddressKey[] = u"Software\\Kalvor\\Plugin";

enum class TSettingSource { Default, Environment, Registry };

// A setting's names: its environment variable, its registry value (under kServerAddressKey) and
// what a refusal calls it ("the server API").
struct TSettingNames {
  const char16_t* Variable;
  const char16_t* Value;
  const char16_t* What;
};

// What one read found: the text to parse and where it came from, or why the registry value
// cannot be read as one text.
struct TSettingText {
  TSettingSource Source = TSettingSource::Default;
  std::optional<std::u16string> Text; // none: not set, the default holds
  std::u16string Problem;             // not empty: the registry value cannot be used
};

// The environment variable's value when it is set and not empty.
std::optional<std::u16string> SettingEnvironmentText(const TSettingNames& ANames);
// The registry value as stored, for a setting that reads more than text (the key).
std::optional<TRegistryValue> ReadSettingRegistryValue(const TSettingNames& ANames);
// The registry value AValue as a setting's text: missing or empty is not set.
TSettingText RegistrySettingText(const TSettingNames& ANames,
                                 const std::optional<TRegistryValue>& AValue);
// The environment, then the registry (read only when the environment does not decide).
TSettingText ReadSettingText(const TSettingNames& ANames);

// The setting a read gives: ADefault when nothing is set, ARefuse(source, text) when the registry
// value cannot be used, else AParse(text, source).
template <class TSetting, class TParse, class TRefuse>
TSetting SettingFrom(const TSettingText& AText, TSetting ADefault, TParse&& AParse,
                     TRefuse&& ARefuse) {
  if (!AText.Problem.empty())
    return ARefuse(AText.Source, AText.Problem);
  if (!AText.Text)
    return ADefault;
  return AParse(*AText.Text, AText.Source);
}

// A setting that cannot be used: where it came from and why, as a BadAddress failure; nothing
// else of it holds.
template <class TSetting, class TSource>
TSetting RefusedSetting(TSource ASource, std::u16string AReason) {
  TSetting setting;
  setting.Source = ASource;
  setting.Failure = {TFailureKind::BadAddress, std::move(AReason)};
  return setting;
}

// "KALVOR_API", "the registry value HKEY_CURRENT_USER\...\Api", "the built-in default".
std::u16string SettingSourceName(const TSettingNames& ANames, TSettingSource ASource);
// The value as a refusal quotes it: in quotes, cut to kQuotedValueUnits.
std::u16string QuotedSettingValue(std::u16string_view AValue);

// "the registry value HKEY_CURRENT_USER\Software\Kalvor\Plugin\<AValue>": where a setting kept
// beside Host lives, as a message names it.
std::u16string SettingRegistryValueName(std::u16string_view AValue);

// Why AValue, the registry value AName beside Host, cannot be read as a setting's one text: "The
// registry value ...\<AName> is of type REG_DWORD; <AWhat> must be a text (REG_SZ)."; empty when
// it can.
std::u16string RegistryTextProblem(const TRegistryValue& AValue, std::u16string_view AName,
                                   std::u16string_view AWhat);

} // namespace kalvor
