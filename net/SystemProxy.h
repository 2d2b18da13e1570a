// The user's system proxy as Windows keeps it (ProxyEnable and ProxyServer under the per-user
// Internet Settings key), turned into an address and a port. Reads only; never writes settings
// and never fails: whatever cannot be used means no proxy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

struct TSystemProxy {
  std::u16string Address; // empty: no proxy
  int32_t Port = 0;
};

// A ProxyServer value such as "host:8080" or "http=host:8080;https=other:443" (the http entry
// wins; a ";" preceded by three backslashes belongs to the entry). Without a port the port is 0;
// a port that is not an integer gives no proxy.
TSystemProxy ParseProxyServerValue(std::u16string_view AValue);

// The proxy for the two registry values as read (nullopt: missing or of another type).
TSystemProxy SystemProxyFromValues(std::optional<uint32_t> AProxyEnable,
                                   const std::optional<std::u16string>& AProxyServer);

// The system proxy from the registry into the four settings; the user and password are always
// empty (the registry holds no credentials). Without a usable proxy: empty address, port 0.
void ReadSystemProxy(std::u16string& AAddress, int32_t& APort, std::u16string& AUser,
                     std::u16string& APassword);

} // namespace kalvor
