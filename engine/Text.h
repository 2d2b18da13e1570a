// Small UTF-16 text rules that several engine rules share: trimming at code 32 and below,
// substring search, number text. The ASCII case rules and replace-all live below every layer, in
// platform/AsciiCase.h and platform/TextReplace.h, and come with this header.
#pragma once

#include "platform/AsciiCase.h"
#include "platform/TextReplace.h"

#include <string>
#include <string_view>

namespace kalvor {

// Removes characters of code 32 and below (blanks and control characters) at both ends.
std::u16string TrimControl(std::u16string_view AText);

// Case-sensitive substring search; an empty pattern is never found, nothing is found in "".
bool ContainsText(std::u16string_view AText, std::u16string_view APattern);

// Decimal text of a 32-bit integer.
std::u16string IntToText(long long AValue);

// ASCII text widened code unit by code unit (for literals and numbers only).
std::u16string AsciiToUtf16(std::string_view AText);

} // namespace kalvor
