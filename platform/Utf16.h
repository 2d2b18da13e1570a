// UTF-8 <-> UTF-16 conversion for text that crosses the HTTP edge. Invalid input never fails:
// broken UTF-8 sequences and lone surrogates become U+FFFD, so outside bytes cannot crash a reader.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

std::u16string Utf8ToUtf16(std::string_view AText);
std::string Utf16ToUtf8(std::u16string_view AText);
// Utf16ToUtf8 appended to AOut: text converted in pieces split at ASCII characters comes out
// the same as converted whole.
void AppendUtf8(std::string& AOut, std::u16string_view AText);

// AText when it has at most AMaxUnits code units; else its first AMaxUnits units, shortened so
// no surrogate pair is split, followed by an ellipsis, so a reader sees that text is missing.
std::u16string CutText(std::u16string_view AText, size_t AMaxUnits);

} // namespace kalvor
