#include "UnicodeText.h"

#include <algorithm>
#include <cstdint>

namespace kalvor {

namespace {

struct TCodeRange {
  char32_t First;
  char32_t Last;
};

struct TCaseMapping {
  char32_t From;
  char32_t To;
};

#include "UnicodeTables.inc"

bool IsHighSurrogate(char16_t AUnit) {
  return AUnit >= 0xD800 && AUnit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t AUnit) {
  return AUnit >= 0xDC00 && AUnit <= 0xDFFF;
}

// The code point at AText[AIndex] and the number of units it takes; a lone surrogate is itself.
char32_t CodePointAt(std::u16string_view AText, size_t AIndex, size_t& AUnits) {
  const char16_t unit = AText[AIndex];
  if (IsHighSurrogate(unit) && AIndex + 1 < AText.size() && IsLowSurrogate(AText[AIndex + 1])) {
    AUnits = 2;
    return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(AText[AIndex + 1]) - 0xDC00);
  }
  AUnits = 1;
  return unit;
}

} // namespace

bool IsLetter(char32_t ACode) {
  if (ACode < 0x80)
    return (ACode | 0x20) >= u'a' && (ACode | 0x20) <= u'z';
  const auto* end = std::end(kLetterRanges);
  const auto* range = std::upper_bound(std::begin(kLetterRanges), end, ACode,
                                       [](char32_t A, const TCodeRange& R) { return A < R.First; });
  return range != std::begin(kLetterRanges) && ACode <= (range - 1)->Last;
}

char32_t LowerCase(char32_t ACode) {
  if (ACode < 0x80)
    return ACode >= u'A' && ACode <= u'Z' ? ACode + 32 : ACode;
  const auto* end = std::end(kLowerCase);
  const auto* mapping =
      std::lower_bound(std::begin(kLowerCase), end, ACode,
                       [](const TCaseMapping& M, char32_t A) { return M.From < A; });
  return mapping != end && mapping->From == ACode ? mapping->To : ACode;
}

bool HasLetter(std::u16string_view AText) {
  for (size_t i = 0, units = 1; i < AText.size(); i += units)
    if (IsLetter(CodePointAt(AText, i, units)))
      return true;
  return false;
}

std::u16string LowerCaseText(std::u16string_view AText) {
  std::u16string out(AText);
  for (size_t i = 0, units = 1; i < out.size(); i += units) {
    const char32_t lower = LowerCase(CodePointAt(out, i, units));
    if (units == 1 && lower < 0x10000) {
      out[i] = static_cast<char16_t>(lower);
    } else if (units == 2 && lower >= 0x10000) {
      out[i] = static_cast<char16_t>(0xD800 + ((lower - 0x10000) >> 10));
      out[i + 1] = static_cast<char16_t>(0xDC00 + ((lower - 0x10000) & 0x3FF));
    }
  }
  return out;
}

} // namespace kalvor
