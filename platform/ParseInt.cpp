#include "ParseInt.h"

#include <charconv>
#include <string>

namespace kalvor {

std::optional<int64_t> ParseDecimal(std::string_view AText, int64_t AMin, int64_t AMax) {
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

std::optional<int64_t> ParseDecimal(std::u16string_view AText, int64_t AMin, int64_t AMax) {
  // Anything beyond ASCII cannot be part of a number; a longer text is refused before it is copied.
  if (AText.size() > 64)
    return std::nullopt;
  std::string ascii;
  for (const char16_t unit : AText) {
    if (unit > 0x7F)
      return std::nullopt;
    ascii += static_cast<char>(unit);
  }
  return ParseDecimal(std::string_view(ascii), AMin, AMax);
}

} // namespace kalvor
