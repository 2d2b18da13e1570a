#include "IPAddress.h"

// The one place where the two systems differ here: the header that declares inet_pton.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <sys/socket.h>
#endif

#include <string>

namespace kalvor {

namespace {

// inet_pton reads NUL-terminated ASCII; anything else is no address.
template <size_t N>
std::optional<std::array<uint8_t, N>> Parse(int AFamily, std::u16string_view AText) {
  std::string ascii;
  for (const char16_t unit : AText) {
    if (unit == 0 || unit > 0x7F)
      return std::nullopt;
    ascii += static_cast<char>(unit);
  }
  std::array<uint8_t, N> bytes{};
  if (inet_pton(AFamily, ascii.c_str(), bytes.data()) != 1)
    return std::nullopt;
  return bytes;
}

} // namespace

std::optional<std::array<uint8_t, 4>> ParseIPv4Address(std::u16string_view AText) {
  return Parse<4>(AF_INET, AText);
}

std::optional<std::array<uint8_t, 16>> ParseIPv6Address(std::u16string_view AText) {
  return Parse<16>(AF_INET6, AText);
}

} // namespace kalvor
