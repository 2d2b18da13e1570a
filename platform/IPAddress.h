// IP address text read by the system's own parser (inet_pton): the strict forms only, so no
// octal, short or zone-suffixed form can stand for another address than it seems to.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kalvor {

// "127.0.0.1": four decimal parts without leading zeros.
std::optional<std::array<uint8_t, 4>> ParseIPv4Address(std::u16string_view AText);
// "::1", "fe80::1", "::ffff:127.0.0.1"; no zone index.
std::optional<std::array<uint8_t, 16>> ParseIPv6Address(std::u16string_view AText);

} // namespace kalvor
