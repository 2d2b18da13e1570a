/*
 * Turns the configured proxy text into a TProxySetting and answers from it which proxy a request
 * goes through. Text from the environment or the registry reaches ParseProxySetting through
 * SettingFrom. A value that cannot be used leaves Kind at None, the same as no proxy, so Failure
 * has to be looked at before Kind. The system's proxy is not kept in the setting but looked up
 * again at each use.
 */
#include "kalvor/settings/ProxySetting.h"

#include "kalvor/settings/ServerAddress.h"

#include "engine/Text.h"
#include "net/SystemProxy.h"
#include "platform/Environment.h"
#include "platform/Registry.h"
#include "platform/SecretMask.h"
#include "platform/Utf16.h"

namespace kalvor {

TProxySetting ParseProxySetting(std::u16string_view AValue, TProxySource ASource) {
  TProxySetting setting;
  setting.Source = ASource;
  if (SameTextAscii(AValue, u"none"))
    return setting;
  if (SameTextAscii(AValue, u"system")) {
    setting.Kind = TProxyKind::System;
    return setting;
  }
  std::u16string whyNot;
  if (auto address = ParseProxyAddress(AValue, whyNot)) {
    setting.Kind = TProxyKind::Address;
    setting.Address = std::move(*address);
    return setting;
  }
  // The password is masked in the whole value before QuotedSettingValue shortens it, so the cut
  // works on text that is already masked.
  setting.Failure = {TFailureKind::BadAddress,
                     u"The proxy " + QuotedSettingValue(MaskProxyPassword(AValue)) + u" set in " +
                         ProxySourceName(ASource) + u" cannot be used: " + whyNot};
  return setting;
}

namespace {

constexpr auto Refused = &RefusedSetting<TProxySetting, TProxySource>;

} // namespace

TProxySetting ReadProxySetting() {
  return SettingFrom(ReadSettingText(kProxyNames), TProxySetting(), ParseProxySetting, Refused);
}

TProxySetting RegistryProxySetting(const std::optional<TRegistryValue>& AValue) {
  return SettingFrom(RegistrySettingText(kProxyNames, AValue), TProxySetting(), ParseProxySetting,
                     Refused);
}

std::u16string ProxySourceName(TProxySource ASource) {
  return SettingSourceName(kProxyNames, ASource);
}

std::u16string ProxySettingText(const TProxySetting& ASetting) {
  if (ASetting.Failure)
    return ASetting.Failure.Text;
  switch (ASetting.Kind) {
  case TProxyKind::System: {
    if (const TSystemProxy system = ReadSystemProxy(); system.Failure)
      return system.Failure.Text;
    // ProxyForServer gives no reason when it returns nothing, so a failed system lookup is
    // reported above first. Passing false asks what a server on another machine would get.
    const std::optional<TProxyAddress> proxy = ProxyForServer(ASetting, false);
    return u"the system's proxy (Windows Internet settings), now " +
           (proxy ? ProxyAddressText(*proxy) : std::u16string(u"none"));
  }
  case TProxyKind::Address:
    return ProxyAddressText(ASetting.Address);
  case TProxyKind::None:
    break;
  }
  return u"none";
}

std::u16string MaskProxyPasswordIn(std::u16string_view AText, const TProxySetting& ASetting) {
  // Only an address setting can carry a password: ProxyForServer builds the system's proxy from
  // host and port alone.
  if (ASetting.Kind != TProxyKind::Address)
    return std::u16string(AText);
  return MaskSecret(AText, ASetting.Address.Password);
}

std::optional<TProxyAddress> ProxyForServer(const TProxySetting& ASetting, bool AServerIsLoopback) {
  if (AServerIsLoopback || ASetting.Failure)
    return std::nullopt;
  switch (ASetting.Kind) {
  case TProxyKind::Address:
    return ASetting.Address;
  case TProxyKind::System: {
    const TSystemProxy system = ReadSystemProxy();
    if (system.Address.empty())
      return std::nullopt;
    TProxyAddress proxy;
    proxy.Host = system.Address;
    proxy.Port = system.Port;
    return proxy;
  }
  case TProxyKind::None:
    break;
  }
  return std::nullopt;
}

// Call this once the address is parsed, because it relies on Failure and IsLoopback. An address
// that has already failed keeps its first reason, and no proxy is read for it.
TProxySetting ReadProxyFor(TServerAddress& AAddress) {
  if (AAddress.Failure || AAddress.IsLoopback)
    return {};
  TProxySetting setting = ReadProxySetting();
  if (setting.Failure)
    AAddress.Failure = setting.Failure;
  // A system proxy of a form Windows does not write is said, not taken for no proxy.
  else if (setting.Kind == TProxyKind::System)
    if (TFailure failure = ReadSystemProxy().Failure)
      AAddress.Failure = std::move(failure);
  return setting;
}

} // namespace kalvor
