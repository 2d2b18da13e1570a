// Whether requests to a model server on another machine go through a proxy: the value the user
// set (KALVOR_PROXY, else the per-user registry value Proxy beside Host), read and checked. A
// server on this machine is never reached through a proxy. Reading never fails; a value that cannot
// be used is kept as a failure that quotes it with its password masked.
#pragma once

#include "kalvor/settings/SettingReader.h"

#include "net/Failure.h"
#include "net/ProxyAddress.h"
#include "platform/Registry.h"

#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

enum class TProxyKind { None, System, Address };
using TProxySource = TSettingSource;

inline constexpr char16_t kProxyVariable[] = u"KALVOR_PROXY";
inline constexpr char16_t kProxyValue[] = u"Proxy"; // under the server address's key
inline constexpr TSettingNames kProxyNames{kProxyVariable, kProxyValue, u"the proxy"};

struct TProxySetting {
  TProxyKind Kind = TProxyKind::None;
  TProxyAddress Address; // for TProxyKind::Address
  TProxySource Source = TProxySource::Default;
  TFailure Failure; // BadAddress, quoting the value (password masked), when it cannot be used
};

// "none" (also to override a registry value from the environment), "system" (the proxy of the
// Windows Internet settings, read for every transfer) or a proxy address (ParseProxyAddress).
// The two words are compared without regard to ASCII case.
TProxySetting ParseProxySetting(std::u16string_view AValue, TProxySource ASource);

// KALVOR_PROXY, else HKEY_CURRENT_USER\Software\Kalvor\Plugin\Proxy, else none; an empty value
// counts as not set. Reads the environment and the registry: MUST NOT run under the loader lock.
TProxySetting ReadProxySetting();

// The setting from the registry value as stored: missing or empty is none; a value of another
// type, or one holding a NUL, cannot be used and says so.
TProxySetting RegistryProxySetting(const std::optional<TRegistryValue>& AValue);

// "KALVOR_PROXY", "the registry value HKEY_CURRENT_USER\...\Proxy", "the built-in default".
std::u16string ProxySourceName(TProxySource ASource);

// What the setting means, for kalvor-host info: "none", "the system's proxy (...)" or the address
// with its password masked.
std::u16string ProxySettingText(const TProxySetting& ASetting);

// AText with the password of the proxy address ASetting names, and every piece of it a cut left,
// replaced by "***" (MaskSecret): a proxy may echo it in a reason phrase. Unchanged without one.
std::u16string MaskProxyPasswordIn(std::u16string_view AText, const TProxySetting& ASetting);

// The proxy a request to the server goes through now; nullopt: a direct connection (no proxy set,
// the server is on this machine, or the system names none). Reads the registry for System.
std::optional<TProxyAddress> ProxyForServer(const TProxySetting& ASetting, bool AServerIsLoopback);

struct TServerAddress;

// For the engine, once the server address is read: the setting that counts for AAddress (none
// for a server on this machine, which is never reached through a proxy). A value that cannot be
// used becomes AAddress's failure, so that every operation on that server says why.
TProxySetting ReadProxyFor(TServerAddress& AAddress);

} // namespace kalvor
