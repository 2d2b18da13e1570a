/*
 * Finds the text of a setting and words the messages about where it came from. ReadSettingText
 * asks the environment first and goes on to the registry only when that gives nothing. The result
 * carries either a text, a problem or neither, and SettingFrom turns these into a parsed setting,
 * a refusal or the default.
 */
#include "kalvor/settings/SettingReader.h"

#include "platform/Environment.h"
#include "platform/Utf16.h"

namespace kalvor {

namespace {

// Has no leading article, so that callers can begin with "the" inside a sentence or "The" at its
// start.
std::u16string RegistryValuePath(std::u16string_view AName) {
  return u"registry value HKEY_CURRENT_USER\\" + std::u16string(kServerAddressKey) + u"\\" +
         std::u16string(AName);
}

} // namespace

std::optional<std::u16string> SettingEnvironmentText(const TSettingNames& ANames) {
  auto environment = ReadEnvironmentVariable(ANames.Variable);
  // An empty variable therefore cannot switch off a registry value; that takes a word the setting
  // itself knows, such as "none" for the proxy.
  if (environment && environment->empty())
    return std::nullopt;
  return environment;
}

std::optional<TRegistryValue> ReadSettingRegistryValue(const TSettingNames& ANames) {
  return ReadUserRegistryValue(kServerAddressKey, ANames.Value);
}

TSettingText RegistrySettingText(const TSettingNames& ANames,
                                 const std::optional<TRegistryValue>& AValue) {
  TSettingText text;
  // Only an empty text counts as not set. An empty value of another type goes on to
  // RegistryTextProblem and is refused.
  if (!AValue || (AValue->IsText && AValue->Text.empty()))
    return text;
  text.Source = TSettingSource::Registry;
  text.Problem = RegistryTextProblem(*AValue, ANames.Value, ANames.What);
  // With a problem Text stays unset, which alone would mean the default; SettingFrom therefore
  // tests Problem first.
  if (text.Problem.empty())
    text.Text = AValue->Text;
  return text;
}

TSettingText ReadSettingText(const TSettingNames& ANames) {
  if (auto environment = SettingEnvironmentText(ANames))
    return {TSettingSource::Environment, std::move(environment), {}};
  // The registry is not read when the environment decides.
  return RegistrySettingText(ANames, ReadSettingRegistryValue(ANames));
}

std::u16string SettingSourceName(const TSettingNames& ANames, TSettingSource ASource) {
  switch (ASource) {
  case TSettingSource::Environment:
    return ANames.Variable;
  case TSettingSource::Registry:
    return SettingRegistryValueName(ANames.Value);
  case TSettingSource::Default:
    break;
  }
  return u"the built-in default";
}

std::u16string QuotedSettingValue(std::u16string_view AValue) {
  return u"\"" + CutText(AValue, kQuotedValueUnits) + u"\"";
}

std::u16string SettingRegistryValueName(std::u16string_view AValue) {
  return u"the " + RegistryValuePath(AValue);
}

std::u16string RegistryTextProblem(const TRegistryValue& AValue, std::u16string_view AName,
                                   std::u16string_view AWhat) {
  const std::u16string value = u"The " + RegistryValuePath(AName);
  const std::u16string what(AWhat);
  if (!AValue.IsText)
    return value + u" is of type " + AValue.Type + u"; " + what + u" must be a text (REG_SZ).";
  if (AValue.Text.find(u'\0') != std::u16string::npos)
    return value + u" holds a NUL character; " + what + u" must be one text without it.";
  return {};
}

} // namespace kalvor
