#include "ParseInt.h"

#include <charconv>
#include <string>

namespace kalvor {

namespace {
// Longer texts are no numbers of ours, leading zeros and all; they are refused before a copy.
constexpr size_t kLongestNumber = 64;
} // namespace

std::optional<int64_t> ParseDecimal(std::string_view AText, int64_t AMin, int64_t AMax) {
  if (AText.size() > kLongestNumber)
    return std::nullopt;
  // from_chars takes a minus sign but no plus sign.
  if (!AText.empty() && AText[0] == '+' && (AText.size() < 2 || AText[1] != '-'))
    AText.remove_prefix(1);
  int64_t value = 0;
  const char* end = AText.data() + AText.size();
  const auto result = std::from_chars(AText.data(), end, value);
  if (result.ec != std::errc() || result.ptr != end || value < AMin || value > AMax)
    return std::nullopt;
  return value;
}

namespace {

// Outside text as ASCII for from_chars; anything beyond ASCII cannot be part of a number, and a
// text longer than any number is refused before it is copied.
bool AsAscii(std::u16string_view AText, std::string& AAscii) {
  if (AText.size() > kLongestNumber)
    return false;
  for (const char16_t unit : AText) {
    if (unit > 0x7F)
      return false;
    AAscii += static_cast<char>(unit);
  }
  return true;
}

} // namespace

std::optional<uint64_t> ParseDigits(std::u16string_view AText, int ABase, uint64_t AMax) {
  std::string ascii;
  if (AText.empty() || HexDigitValue(AText[0]) < 0 || !AsAscii(AText, ascii))
    return std::nullopt;
  uint64_t value = 0;
  const char* end = ascii.data() + ascii.size();
  const auto result = std::from_chars(ascii.data(), end, value, ABase);
  if (result.ec != std::errc() || result.ptr != end || value > AMax)
    return std::nullopt;
  return value;
}

int HexDigitValue(char32_t AChar) {
  if (AChar >= '0' && AChar <= '9')
    return static_cast<int>(AChar - '0');
  if (AChar >= 'a' && AChar <= 'f')
    return static_cast<int>(AChar - 'a' + 10);
  if (AChar >= 'A' && AChar <= 'F')
    return static_cast<int>(AChar - 'A' + 10);
  return -1;
}

std::optional<int64_t> ParseDecimal(std::u16string_view AText, int64_t AMin, int64_t AMax) {
  std::string ascii;
  if (!AsAscii(AText, ascii))
    return std::nullopt;
  return ParseDecimal(std::string_view(ascii), AMin, AMax);
}

} // namespace kalvor
