/*
 * Recognises placeholders by trying each form that can begin with the character at the given
 * position. Each form has a reader that takes the position of its opening character and returns
 * the length of the whole match, or 0, so that the entry function can simply take the largest
 * result. No state is kept between calls.
 */
#include "kalvor/text/translation/TranslationPlaceholders.h"

#include "engine/UnicodeText.h"

#include <algorithm>

namespace kalvor {

namespace {

// Longer names and formats are taken for text: a brace that never closes must not make each
// later brace scan the rest of a long segment.
constexpr size_t kMaxNameUnits = 256;
constexpr size_t kMaxFormatUnits = 64;

constexpr std::u16string_view kConversions = u"sdiufFeEgGxXocp";
constexpr std::u16string_view kNamedConversions = u"sdif";
// The blank, also a printf flag, is left out: with it, the "% d" in "100% done" would count as a
// placeholder.
constexpr std::u16string_view kFlags = u"-+0#";

bool IsAsciiDigit(char16_t AUnit) {
  return AUnit >= u'0' && AUnit <= u'9';
}

bool Has(std::u16string_view ASet, char16_t AUnit) {
  return ASet.find(AUnit) != std::u16string_view::npos;
}

size_t Digits(std::u16string_view AText, size_t AAt) {
  size_t end = AAt;
  while (end < AText.size() && IsAsciiDigit(AText[end]))
    ++end;
  return end - AAt;
}

// The length of a name at AAt: a letter or "_", then letters, digits, "_" or "."; 0 for none.
size_t NameLength(std::u16string_view AText, size_t AAt) {
  size_t at = AAt;
  // The step is the size of the code point just read, so a letter stored as a surrogate pair is
  // passed as a whole.
  for (size_t units = 1; at < AText.size() && at - AAt < kMaxNameUnits; at += units) {
    const char32_t code = CodePointAt(AText, at, units);
    const bool letter = code == u'_' || IsLetter(code);
    if (!(letter || (at > AAt && (IsAsciiDigit(AText[at]) || code == u'.'))))
      break;
  }
  // A name that reaches the limit counts as none instead of being cut, so the longest accepted one
  // has 255 units.
  return at - AAt >= kMaxNameUnits ? 0 : at - AAt;
}

// %[N$][flags][width][.precision][length]conversion, or %(name)conversion.
size_t PrintfLength(std::u16string_view AText, size_t AAt) {
  const size_t n = AText.size();
  size_t p = AAt + 1;
  if (p < n && AText[p] == u'(') {
    const size_t name = NameLength(AText, p + 1);
    // Moves to where ")" must stand. For "%(name)s" at 0 the name has 4 units, p becomes 6, and
    // the result is 8.
    p += 1 + name;
    if (name == 0 || p + 1 >= n || AText[p] != u')' || !Has(kNamedConversions, AText[p + 1]))
      return 0;
    return p + 2 - AAt;
  }
  // Digits are a position only if "$" follows; otherwise p stays put and they are read below as
  // flags and width, as in "%10d".
  if (const size_t position = Digits(AText, p);
      position > 0 && p + position < n && AText[p + position] == u'$')
    p += position + 1;
  while (p < n && Has(kFlags, AText[p]))
    ++p;
  p += Digits(AText, p);
  if (p < n && AText[p] == u'.')
    p += 1 + Digits(AText, p + 1);
  if (p + 1 < n && AText[p] == u'l' && AText[p + 1] == u'l')
    p += 2;
  else if (p < n && (AText[p] == u'h' || AText[p] == u'l' || AText[p] == u'z'))
    ++p;
  return p < n && Has(kConversions, AText[p]) ? p + 1 - AAt : 0;
}

// %1 to %99.
size_t NumberedLength(std::u16string_view AText, size_t AAt) {
  // At most two digits belong to the number: "%123" matches as "%12" and leaves the "3" as text.
  const size_t digits = std::min<size_t>(Digits(AText, AAt + 1), 2);
  return digits > 0 ? 1 + digits : 0;
}

// {0}, {0,-10}, {0:N2}, {0,-10:N2}: a .NET composite format item.
size_t IndexItemLength(std::u16string_view AText, size_t AAt) {
  const size_t n = AText.size();
  size_t p = AAt + 1;
  const size_t index = Digits(AText, p);
  if (index == 0)
    return 0;
  p += index;
  if (p < n && AText[p] == u',') {
    // 0 or 1, so that it can be added as the length of the sign.
    const size_t minus = p + 1 < n && AText[p + 1] == u'-';
    const size_t width = Digits(AText, p + 1 + minus);
    if (width == 0)
      return 0;
    p += 1 + minus + width;
  }
  if (p < n && AText[p] == u':') {
    const size_t start = ++p;
    // Stopping at "{" or at the limit leaves p on something other than "}" in an unclosed or
    // overlong item, which then gives 0. An empty format, "{0:}", still matches.
    while (p < n && AText[p] != u'}' && AText[p] != u'{' && p - start < kMaxFormatUnits)
      ++p;
  }
  return p < n && AText[p] == u'}' ? p + 1 - AAt : 0;
}

// {name}, or {{name}} when ADouble.
size_t NamedItemLength(std::u16string_view AText, size_t AAt, bool ADouble) {
  const size_t braces = ADouble ? 2 : 1;
  const size_t n = AText.size();
  for (size_t k = 0; k < braces; ++k)
    if (AAt + k >= n || AText[AAt + k] != u'{')
      return 0;
  const size_t name = NameLength(AText, AAt + braces);
  if (name == 0)
    return 0;
  const size_t close = AAt + braces + name;
  for (size_t k = 0; k < braces; ++k)
    if (close + k >= n || AText[close + k] != u'}')
      return 0;
  return braces + name + braces;
}

} // namespace

TPlaceholderMatch MatchPlaceholder(std::u16string_view AText, size_t AAt) {
  if (AAt >= AText.size())
    return {};
  switch (AText[AAt]) {
  case u'%':
    // Must come before the printf forms and take both units: if a scan went on at the second "%",
    // "%%d" would yield "%d".
    if (AAt + 1 < AText.size() && AText[AAt + 1] == u'%')
      return {2, false};
    // "%1$s" reads as 4 units in printf form and as 2 in numbered form; the maximum keeps the "$s"
    // in the match.
    if (const size_t length = std::max(PrintfLength(AText, AAt), NumberedLength(AText, AAt)))
      return {length, true};
    return {};
  case u'{':
    if (const size_t length =
            std::max({NamedItemLength(AText, AAt, true), NamedItemLength(AText, AAt, false),
                      IndexItemLength(AText, AAt)}))
      return {length, true};
    return {};
  case u'$':
    // The reader checks its own bounds, so a "$" at the end of the text gives 0.
    if (const size_t length = NamedItemLength(AText, AAt + 1, false))
      return {1 + length, true};
    return {};
  default:
    return {};
  }
}

} // namespace kalvor
