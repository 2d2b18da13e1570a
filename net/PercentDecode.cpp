#include "PercentDecode.h"

namespace kalvor {

namespace {

int HexValue(char16_t AChar) {
  if (AChar >= u'0' && AChar <= u'9')
    return AChar - u'0';
  if (AChar >= u'a' && AChar <= u'f')
    return AChar - u'a' + 10;
  if (AChar >= u'A' && AChar <= u'F')
    return AChar - u'A' + 10;
  return -1;
}

} // namespace

std::u16string PercentDecode(std::u16string_view AText) {
  std::u16string result;
  result.reserve(AText.size());
  size_t i = 0;
  while (i < AText.size()) {
    if (AText[i] != u'%') {
      result += AText[i++];
      continue;
    }
    const std::u16string_view digits = AText.substr(i + 1, 2);
    i += 1 + digits.size();
    int value = digits.empty() ? -1 : 0;
    for (const char16_t digit : digits) {
      const int v = HexValue(digit);
      if (v < 0) {
        value = -1;
        break;
      }
      value = value * 16 + v;
    }
    if (value >= 1 && value <= 255)
      result += static_cast<char16_t>(value);
  }
  return result;
}

} // namespace kalvor
