// Where the model server is: the value the user set (KALVOR_HOST, else the per-user registry
// value), checked and turned into the base address every request starts from. The parser is a
// pure function; only ReadServerAddress looks at the system. Nothing here sends anything.
#pragma once

#include "kalvor/settings/SettingReader.h"

#include "net/Failure.h"
#include "platform/Registry.h"

#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

using TServerAddressSource = TSettingSource;

inline constexpr char16_t kServerAddressVariable[] = u"KALVOR_HOST";
inline constexpr char16_t kServerAddressValue[] = u"Host";
inline constexpr TSettingNames kServerAddressNames{kServerAddressVariable, kServerAddressValue,
                                                   u"the model server address"};

struct TServerAddress {
  std::u16string BaseURL; // "http://127.0.0.1:11434/api"; empty when Failure is set
  std::u16string Host;    // the host connected to, an IPv6 address without its brackets
  bool IsLoopback = true; // this machine: the process check and the launch apply
  TServerAddressSource Source = TServerAddressSource::Default;
  TFailure Failure; // BadAddress, quoting the value, when it cannot be used

  // The built-in address: today's kServerBaseURL.
  static TServerAddress Default();
};

// Reads one configured value. Accepted: host, host:port, http[s]://host[:port][/prefix], IPv6 in
// brackets. Without a scheme the port defaults to 11434, after a scheme to the scheme's own port.
// "/api" follows the prefix; a prefix that already ends in "/api" is the base itself
// ("http://host/api" is "http://host/api", never ".../api/api"). "http//host", "http:/host" and
// the like fail, saying how the scheme is written. 0.0.0.0 and [::] (listen everywhere, to the
// server) mean this machine's loopback address. Anything else fails with BadAddress; nothing falls
// back.
TServerAddress ParseServerAddress(std::u16string_view AValue, TServerAddressSource ASource);

// The environment's value first, then the registry's, then the default; an empty value counts as
// not set.
TServerAddress ChooseServerAddress(const std::optional<std::u16string>& AEnvironment,
                                   const std::optional<std::u16string>& ARegistry);

// The address the registry value AValue sets: the default when it is missing or empty. A value
// that is no text (REG_DWORD, REG_MULTI_SZ, REG_BINARY, ...) or holds a NUL character inside
// fails with BadAddress naming the value; nothing falls back or is used cut.
TServerAddress RegistryServerAddress(const std::optional<TRegistryValue>& AValue);

// ChooseServerAddress with KALVOR_HOST and HKEY_CURRENT_USER\Software\Kalvor\Plugin\Host. Reads
// the environment and the registry: MUST NOT run under the loader lock (DllMain).
TServerAddress ReadServerAddress();

// ATextOfAFailure with " (the server at ABaseURL)" added unless it already names ABaseURL; as it is
// when ABaseURL is empty (an address that cannot be used). A request's failure names the server it
// went to: the server's own words ("model not found") and a bare status ("404 Not Found") do not.
std::u16string NamingServer(std::u16string_view AText, std::u16string_view ABaseURL);

// "KALVOR_HOST", "the registry value HKEY_CURRENT_USER\...\Host", "the built-in default".
std::u16string ServerAddressSourceName(TServerAddressSource ASource);

} // namespace kalvor
