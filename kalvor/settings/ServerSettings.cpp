#include "kalvor/settings/ServerSettings.h"

namespace kalvor {

namespace {

// A setting that cannot be used fails every request, as an address that cannot.
void FailAddressWith(TServerAddress& AAddress, const TFailure& AFailure) {
  if (AFailure && !AAddress.Failure) {
    AAddress.Failure = AFailure;
    AAddress.BaseURL.clear();
  }
}

} // namespace

TServerSettings ReadServerSettings(TServerAddress AAddress, std::optional<TApiChoice> AApi) {
  TServerSettings settings;
  settings.Address = std::move(AAddress);
  settings.Api = AApi ? std::move(*AApi) : ReadApiChoice();
  ApplyApiChoice(settings.Api, settings.Address);
  settings.Key = ReadApiKeySetting();
  FailAddressWith(settings.Address, settings.Key.Failure);
  settings.KeepAlive = ReadKeepAliveSetting();
  FailAddressWith(settings.Address, settings.KeepAlive.Failure);
  settings.Proxy = ReadProxyFor(settings.Address);
  return settings;
}

} // namespace kalvor
