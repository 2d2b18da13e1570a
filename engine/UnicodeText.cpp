/*
 * Classifies code points from sorted tables and applies the results to whole UTF-16 texts. Letter,
 * digit and script queries answer ASCII by arithmetic, the rest of the first plane from a byte
 * table built once, and higher code points by binary search. Lower-casing has no byte table and
 * searches its mappings for everything beyond ASCII. The text functions step through their input
 * with CodePointAt, which tells them how many units to advance.
 */
#include "UnicodeText.h"

#include <algorithm>
#include <array>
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

struct TScriptRange {
  char32_t First;
  char32_t Last;
  TScript Script;
};

#include "UnicodeTables.inc"

// The range of ATable that holds ACode, or null; the ranges are sorted and do not overlap.
template <typename TRange, size_t N>
const TRange* RangeOf(const TRange (&ATable)[N], char32_t ACode) {
  // upper_bound finds the first range starting after ACode, so only the one before it can hold the
  // code. With ranges 10-20 and 30-40, code 25 leads back to 10-20 and fails the Last test.
  const TRange* range = std::upper_bound(std::begin(ATable), std::end(ATable), ACode,
                                         [](char32_t A, const TRange& R) { return A < R.First; });
  return range != std::begin(ATable) && ACode <= (range - 1)->Last ? range - 1 : nullptr;
}

// The first plane's properties, one byte a code point, made from the range tables on first use:
// nearly every character of real text is in it, and a binary search per character over the
// tables would cost more than the rest of a scan of the text.
constexpr uint8_t kScriptBits = 0x0F; // the TScript
// The flags lie above the four script bits, so all three facts combine by OR: a code point marked
// as letter and Latin holds 0x11.
constexpr uint8_t kLetterBit = 0x10;
constexpr uint8_t kDigitBit = 0x20;
constexpr char32_t kPlaneEnd = 0x10000;

using TPlaneTable = std::array<uint8_t, kPlaneEnd>;

// The kPlaneEnd test keeps a range that reaches past the first plane from writing outside the
// array.
template <typename TRange, size_t N, typename TMark>
void MarkPlane(const TRange (&ATable)[N], TMark AMark) {
  for (const TRange& range : ATable)
    for (char32_t code = range.First; code <= range.Last && code < kPlaneEnd; ++code)
      AMark(range, code);
}

const TPlaneTable& PlaneTable() {
  static const TPlaneTable table = [] {
    TPlaneTable plane{};
    MarkPlane(kLetterRanges, [&](const TCodeRange&, char32_t C) { plane[C] |= kLetterBit; });
    MarkPlane(kDigitRuns, [&](const TCodeRange&, char32_t C) { plane[C] |= kDigitBit; });
    MarkPlane(kScriptRanges, [&](const TScriptRange& R, char32_t C) {
      // OR is enough only because script ranges do not overlap; Latin (1) and Greek (2) on one
      // code point would read as Cyrillic (3).
      plane[C] |= static_cast<uint8_t>(R.Script);
    });
    return plane;
  }();
  return table;
}

bool IsHighSurrogate(char16_t AUnit) {
  return AUnit >= 0xD800 && AUnit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t AUnit) {
  return AUnit >= 0xDC00 && AUnit <= 0xDFFF;
}

} // namespace

char32_t CodePointAt(std::u16string_view AText, size_t AIndex, size_t& AUnits) {
  const char16_t unit = AText[AIndex];
  if (IsHighSurrogate(unit) && AIndex + 1 < AText.size() && IsLowSurrogate(AText[AIndex + 1])) {
    AUnits = 2;
    // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(AText[AIndex + 1]) - 0xDC00);
  }
  AUnits = 1;
  return unit;
}

bool IsLetter(char32_t ACode) {
  // Setting bit 0x20 folds upper case onto lower case; the neighbours '@' and '[' become 0x60 and
  // 0x7B, just outside a to z.
  if (ACode < 0x80)
    return (ACode | 0x20) >= u'a' && (ACode | 0x20) <= u'z';
  if (ACode < kPlaneEnd)
    return (PlaneTable()[ACode] & kLetterBit) != 0;
  return RangeOf(kLetterRanges, ACode) != nullptr;
}

int DigitValue(char32_t ACode) {
  if (ACode < 0x80)
    return ACode >= u'0' && ACode <= u'9' ? static_cast<int>(ACode - u'0') : -1;
  // The bit rejects non-digits cheaply, but the value still needs the start of the run. In a run
  // from U+0660, U+0663 gives 3. Adjacent runs must stay separate entries, or values would pass 9.
  if (ACode < kPlaneEnd && (PlaneTable()[ACode] & kDigitBit) == 0)
    return -1;
  // Every run of digits counts up from zero at its first code point.
  const TCodeRange* run = RangeOf(kDigitRuns, ACode);
  return run ? static_cast<int>(ACode - run->First) : -1;
}

TScript ScriptOf(char32_t ACode) {
  if (ACode < 0x80)
    return IsLetter(ACode) ? TScript::Latin : TScript::Other;
  if (ACode < kPlaneEnd)
    return static_cast<TScript>(PlaneTable()[ACode] & kScriptBits);
  const TScriptRange* range = RangeOf(kScriptRanges, ACode);
  return range ? range->Script : TScript::Other;
}

char32_t LowerCase(char32_t ACode) {
  if (ACode < 0x80)
    return ACode >= u'A' && ACode <= u'Z' ? ACode + 32 : ACode;
  // The search relies on kLowerCase being sorted by From.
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
    // A mapping is written only when it fills the same number of units, so the loop can edit in
    // place without shifting later text.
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
