/*
 * Turns the text a user set into a choice between two server APIs, then makes the server's address
 * match it. The environment and the registry readers both go through SettingFrom with the same
 * parser and the same refusal, so a value is judged alike wherever it came from. A value that
 * names neither API travels on as a failure, which ApplyApiChoice puts on the address; that step
 * therefore needs an address already parsed.
 */
#include "kalvor/settings/ApiChoice.h"

#include "engine/Text.h"
#include "platform/Environment.h"
#include "platform/Utf16.h"

namespace kalvor {

namespace {

constexpr std::u16string_view kNativeSuffix = u"/api";
constexpr std::u16string_view kOpenAiSuffix = u"/v1";

constexpr auto Refused = &RefusedSetting<TApiChoice, TApiChoiceSource>;

} // namespace

TApiChoice ParseApiChoice(std::u16string_view AValue, TApiChoiceSource ASource) {
  TApiChoice choice;
  choice.Source = ASource;
  if (SameTextAscii(AValue, u"kalvor"))
    return choice;
  if (SameTextAscii(AValue, u"openai")) {
    choice.Kind = TServerApiKind::OpenAi;
    return choice;
  }
  return Refused(ASource, u"The server API " + QuotedSettingValue(AValue) + u" set in " +
                              ApiChoiceSourceName(ASource) +
                              u" is not known: use \"kalvor\" or \"openai\".");
}

TApiChoice RegistryApiChoice(const std::optional<TRegistryValue>& AValue) {
  return SettingFrom(RegistrySettingText(kApiNames, AValue), TApiChoice(), ParseApiChoice, Refused);
}

TApiChoice ReadApiChoice() {
  return SettingFrom(ReadSettingText(kApiNames), TApiChoice(), ParseApiChoice, Refused);
}

void ApplyApiChoice(const TApiChoice& AChoice, TServerAddress& AAddress) {
  // An address that has failed keeps its own failure, even when the choice failed too.
  if (AAddress.Failure)
    return;
  if (AChoice.Failure) {
    AAddress.Failure = AChoice.Failure;
    // No URL is left to use beside the failure.
    AAddress.BaseURL.clear();
    return;
  }
  if (AChoice.Kind != TServerApiKind::OpenAi)
    return;
  // A base ending in "/gate/api" becomes "/gate/v1". The size test keeps the subtraction from
  // wrapping on a short URL, and a base without the suffix stays as it is, so a second call
  // changes nothing.
  std::u16string& url = AAddress.BaseURL;
  // Every parsed address ends with the server's own "/api" after its prefix.
  if (url.size() >= kNativeSuffix.size() &&
      std::u16string_view(url).substr(url.size() - kNativeSuffix.size()) == kNativeSuffix)
    url.replace(url.size() - kNativeSuffix.size(), kNativeSuffix.size(), kOpenAiSuffix);
}

std::u16string ApiKindText(TServerApiKind AKind) {
  return AKind == TServerApiKind::OpenAi ? u"OpenAI-compatible (/v1)" : u"the server's own (/api)";
}

std::u16string ApiChoiceSourceName(TApiChoiceSource ASource) {
  return SettingSourceName(kApiNames, ASource);
}

} // namespace kalvor
