// The user's system proxy as Windows keeps it (ProxyEnable and ProxyServer under the per-user
// Internet Settings key), turned into an address and a port. Reads only; never writes settings.
// A value of a form Windows does not write is refused with a text that quotes it.
#pragma once

#include "Failure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

struct TSystemProxy {
  std::u16string Address; // a name, an IPv4 address or an IPv6 address in brackets; empty: none
  int32_t Port = 0;       // 80 when the value names none
  TFailure Failure;       // BadAddress, quoting the value, when it cannot be used (Address empty)
};

// A ProxyServer value as Windows writes it: "host", "host:port", "http://host:port",
// "[::1]:port", or a list per scheme such as "http=host:port;https=other:443" (the http entry
// counts, the scheme read without regard to case; a list without one names no proxy for HTTP; a
// ";" preceded by three backslashes belongs to the entry). Blanks around the value and around
// each entry are dropped. Anything else (credentials, another scheme, a port that is not a
// number from 1 to 65535) is refused.
TSystemProxy ParseProxyServerValue(std::u16string_view AValue);

// The proxy for the two registry values as read (nullopt: missing or of another type).
TSystemProxy SystemProxyFromValues(std::optional<uint32_t> AProxyEnable,
                                   const std::optional<std::u16string>& AProxyServer);

// The system proxy from the registry. Without a proxy, or with a value that cannot be used: an
// empty address (and the failure, for the second).
TSystemProxy ReadSystemProxy();

// The same into the four settings of the download wrapper; the user and password are always
// empty (the registry holds no credentials). Without a usable proxy: empty address, port 0.
void ReadSystemProxy(std::u16string& AAddress, int32_t& APort, std::u16string& AUser,
                     std::u16string& APassword);

} // namespace kalvor
