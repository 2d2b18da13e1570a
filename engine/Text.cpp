/*
 * Stateless helpers that return a new string or a flag and leave their input untouched.
 */
#include "Text.h"

#include <string>

namespace kalvor {

std::u16string TrimControl(std::u16string_view AText) {
  size_t first = 0, last = AText.size();
  while (first < last && AText[first] <= 32)
    ++first;
  while (last > first && AText[last - 1] <= 32)
    --last;
  return std::u16string(AText.substr(first, last - first));
}

bool ContainsText(std::u16string_view AText, std::u16string_view APattern) {
  // The explicit test is needed because find reports an empty pattern at position 0.
  return !APattern.empty() && AText.find(APattern) != std::u16string_view::npos;
}

std::u16string IntToText(long long AValue) {
  // The digits and minus sign are ASCII, so widening is exact.
  return AsciiToUtf16(std::to_string(AValue));
}

std::u16string AsciiToUtf16(std::string_view AText) {
  return std::u16string(AText.begin(), AText.end());
}

} // namespace kalvor
