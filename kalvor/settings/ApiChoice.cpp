#include "kalvor/settings/ApiChoice.h"

#include "engine/Text.h"
#include "platform/Environment.h"
#include "platform/Utf16.h"

namespace kalvor {

namespace {

constexpr size_t kQuotedValueUnits = 200;
constexpr std::u16string_view kNativeSuffix = u"/api";
constexpr std::u16string_view kOpenAiSuffix = u"/v1";

TApiChoice Refused(TApiChoiceSource ASource, std::u16string AText) {
  TApiChoice choice;
  choice.Source = ASource;
  choice.Failure = {TFailureKind::BadAddress, std::move(AText)};
  return choice;
}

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
  return Refused(ASource, u"The server API \"" + CutText(AValue, kQuotedValueUnits) +
                              u"\" set in " + ApiChoiceSourceName(ASource) +
                              u" is not known: use \"kalvor\" or \"openai\".");
}

TApiChoice RegistryApiChoice(const std::optional<TRegistryValue>& AValue) {
  if (!AValue || (AValue->IsText && AValue->Text.empty()))
    return {};
  const std::u16string reason = RegistryTextProblem(*AValue, kApiValue, u"the server API");
  if (reason.empty())
    return ParseApiChoice(AValue->Text, TApiChoiceSource::Registry);
  return Refused(TApiChoiceSource::Registry, reason);
}

TApiChoice ReadApiChoice() {
  if (const auto environment = ReadEnvironmentVariable(kApiVariable);
      environment && !environment->empty())
    return ParseApiChoice(*environment, TApiChoiceSource::Environment);
  return RegistryApiChoice(ReadUserRegistryValue(kServerAddressKey, kApiValue));
}

void ApplyApiChoice(const TApiChoice& AChoice, TServerAddress& AAddress) {
  if (AAddress.Failure)
    return;
  if (AChoice.Failure) {
    AAddress.Failure = AChoice.Failure;
    AAddress.BaseURL.clear();
    return;
  }
  if (AChoice.Kind != TServerApiKind::OpenAi)
    return;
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
  switch (ASource) {
  case TApiChoiceSource::Environment:
    return kApiVariable;
  case TApiChoiceSource::Registry:
    return SettingRegistryValueName(kApiValue);
  case TApiChoiceSource::Default:
    break;
  }
  return u"the built-in default";
}

} // namespace kalvor
