// A proxy address the user wrote ("host:port", "http://user:password@host:port"), read with
// libcurl's URL parser into the parts a transfer hands to curl. Pure: reads no setting, sends
// nothing. The password MUST NOT reach a text the user or a log is shown: ProxyAddressText masks
// it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

struct TProxyAddress {
  std::u16string Host; // a name, an IPv4 address or an IPv6 address in brackets
  int32_t Port = 80;   // HTTP's own port when the address names none
  std::u16string User;
  std::u16string Password;

  // "http://host:port" for curl; the credentials go to curl separately.
  std::string CurlProxy() const;
};

// An HTTP proxy: "host", "host:port" or "http://[user[:password]@]host[:port][/]". Anything else
// gives nullopt and AWhyNot a sentence saying why ("the port must be ...").
std::optional<TProxyAddress> ParseProxyAddress(std::u16string_view AValue, std::u16string& AWhyNot);

// "http://host:port", with "user:***@" when credentials are set: the password never shows.
std::u16string ProxyAddressText(const TProxyAddress& AProxy);

// AValue with whatever stands between the user name and the "@" replaced by "***", for quoting a
// value that could not be read; without an "@", whatever follows the host's colon unless it is a
// port of digits: that is a user name and password whose "@" was forgotten.
std::u16string MaskProxyPassword(std::u16string_view AValue);

} // namespace kalvor
