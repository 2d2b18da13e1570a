#include "kalvor/text/translation/TranslationNumbers.h"

#include "engine/UnicodeText.h"

namespace kalvor {

namespace {

bool IsDecimalSeparator(char16_t AUnit) {
  return AUnit == u',' || AUnit == u'.';
}

bool IsGroupSeparator(char16_t AUnit) {
  return AUnit == u'\'' || AUnit == u'\u2019' || AUnit == u' ' || AUnit == u'\u00A0' ||
         AUnit == u'\u202F' || AUnit == u'\u2009';
}

// The value of the digit at AAt and its units (0 when there is none).
int DigitAt(std::u16string_view AText, size_t AAt, size_t& AUnits) {
  if (AAt >= AText.size()) {
    AUnits = 0;
    return -1;
  }
  const int value = DigitValue(CodePointAt(AText, AAt, AUnits));
  if (value < 0)
    AUnits = 0;
  return value;
}

// True when exactly three digits start at AAt and no digit follows them.
bool IsThousandsGroup(std::u16string_view AText, size_t AAt) {
  size_t units = 0;
  for (int k = 0; k < 3; ++k, AAt += units)
    if (DigitAt(AText, AAt, units) < 0)
      return false;
  return DigitAt(AText, AAt, units) < 0;
}

} // namespace

size_t ReadNumber(std::u16string_view AText, size_t AAt, std::string& ADigits) {
  ADigits.clear();
  size_t at = AAt;
  size_t units = 0;
  for (;;) {
    const int value = DigitAt(AText, at, units);
    if (value < 0)
      break;
    ADigits += static_cast<char>('0' + value);
    at += units;
    if (at + 1 >= AText.size())
      continue;
    size_t next = 0;
    if (IsDecimalSeparator(AText[at]) && DigitAt(AText, at + 1, next) >= 0)
      ++at;
    else if (IsGroupSeparator(AText[at]) && IsThousandsGroup(AText, at + 1))
      ++at;
  }
  return at - AAt;
}

} // namespace kalvor
