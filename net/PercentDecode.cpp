#include "PercentDecode.h"

#include "platform/ParseInt.h"

namespace kalvor {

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
      const int v = HexDigitValue(digit);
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
