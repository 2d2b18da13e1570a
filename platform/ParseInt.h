// The one reader of decimal integers in text that comes from outside (parameter values, registry
// values, server numbers): an optional sign and digits, nothing else, within the range asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kalvor {

// The value of AText when it is "[+|-]digits" and lies within [AMin, AMax]; else nullopt.
std::optional<int64_t> ParseDecimal(std::u16string_view AText, int64_t AMin, int64_t AMax);
std::optional<int64_t> ParseDecimal(std::string_view AText, int64_t AMin, int64_t AMax);

// The value of AText when it is nothing but digits of ABase (10 or 16, either case) and at most
// AMax; no sign, no prefix.
std::optional<uint64_t> ParseDigits(std::u16string_view AText, int ABase, uint64_t AMax);

// 0 to 9, nothing else: no other script's digits.
inline bool IsAsciiDigit(char32_t AChar) {
  return AChar >= U'0' && AChar <= U'9';
}

// The value of a hexadecimal digit, or -1.
int HexDigitValue(char32_t AChar);

} // namespace kalvor
