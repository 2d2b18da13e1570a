/*
 * Decodes UTF-8 one code point at a time by its lead byte and writes each as one or two UTF-16
 * units. The way back joins surrogate pairs into code points before encoding them as one to four
 * bytes. Both directions put U+FFFD in place of bad input before the encoding step, so that step
 * only sees valid code points. Utf16ToUtf8 is AppendUtf8 on an empty string, and CutText works on
 * UTF-16 units alone.
 */
#include "Utf16.h"

namespace kalvor {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char AByte) {
  return (AByte & 0xC0) == 0x80;
}

void AppendCodePoint(std::u16string& AOut, char32_t ACode) {
  if (ACode < 0x10000) {
    AOut.push_back(static_cast<char16_t>(ACode));
  } else {
    // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give 0xD83D, its lower ten bits 0x200
    // give 0xDE00.
    ACode -= 0x10000;
    AOut.push_back(static_cast<char16_t>(0xD800 + (ACode >> 10)));
    AOut.push_back(static_cast<char16_t>(0xDC00 + (ACode & 0x3FF)));
  }
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view AText) {
  std::u16string out;
  // Enough for any input: one to three bytes make one unit, four bytes make two, and each
  // replacement uses up at least one byte.
  out.reserve(AText.size());
  size_t i = 0;
  const size_t n = AText.size();
  while (i < n) {
    const auto lead = static_cast<unsigned char>(AText[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    size_t length;
    char32_t code;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
      // minimum is the smallest code point that needs this length. C0 80 decodes to 0, below 0x80,
      // and is rejected as overlong.
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
      // A stray continuation byte or a lead of 0xF8 and above: one byte is skipped, one U+FFFD
      // written.
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    size_t taken = 1;
    // Stops before the first byte that does not continue the sequence, so that byte is read again
    // as a lead: E2 82 41 gives one U+FFFD and then "A".
    while (taken < length && i + taken < n &&
           IsContinuation(static_cast<unsigned char>(AText[i + taken]))) {
      code = (code << 6) | (static_cast<unsigned char>(AText[i + taken]) & 0x3F);
      ++taken;
    }
    if (taken < length || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out.push_back(kReplacement);
      i += taken;
      continue;
    }
    AppendCodePoint(out, code);
    i += length;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view AText) {
  std::string out;
  out.reserve(AText.size());
  AppendUtf8(out, AText);
  return out;
}

void AppendUtf8(std::string& AOut, std::u16string_view AText) {
  const size_t n = AText.size();
  for (size_t i = 0; i < n; ++i) {
    char32_t code = AText[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < n && AText[i + 1] >= 0xDC00 &&
        AText[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low half is used up here,
      // hence the extra step of i.
      code = 0x10000 + ((code - 0xD800) << 10) + (AText[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = kReplacement;
    }
    if (code < 0x80) {
      AOut.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      AOut.push_back(static_cast<char>(0xC0 | (code >> 6)));
      AOut.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      AOut.push_back(static_cast<char>(0xE0 | (code >> 12)));
      AOut.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      AOut.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      AOut.push_back(static_cast<char>(0xF0 | (code >> 18)));
      AOut.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      AOut.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      AOut.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
}

std::u16string CutText(std::u16string_view AText, size_t AMaxUnits) {
  if (AText.size() <= AMaxUnits)
    return std::u16string(AText);
  size_t keep = AMaxUnits;
  if (keep > 0 && AText[keep - 1] >= 0xD800 && AText[keep - 1] <= 0xDBFF)
    --keep; // a high surrogate whose partner would be cut off
  std::u16string cut(AText.substr(0, keep));
  // The ellipsis comes on top of the limit, so a cut text may hold AMaxUnits + 1 units.
  cut += u'\u2026';
  return cut;
}

} // namespace kalvor
