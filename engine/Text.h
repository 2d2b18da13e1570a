// Small UTF-16 text rules that several engine rules share: trimming at code 32 and below, and the
// ASCII-only case mapping that model ids and language codes are compared with.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

// Removes characters of code 32 and below (blanks and control characters) at both ends.
std::u16string TrimControl(std::u16string_view AText);

char16_t AsciiUpper(char16_t AChar);
char16_t AsciiLower(char16_t AChar);
std::u16string AsciiLowerText(std::u16string_view AText);

// Equal after mapping ASCII a-z onto A-Z; every other character must be equal as it is.
bool SameTextAscii(std::u16string_view A, std::u16string_view B);

// Case-sensitive substring search; an empty pattern is never found, nothing is found in "".
bool ContainsText(std::u16string_view AText, std::u16string_view APattern);

// Every occurrence of AFrom replaced by ATo (AFrom must not be empty).
std::u16string ReplaceAll(std::u16string_view AText, std::u16string_view AFrom,
                          std::u16string_view ATo);

// Decimal text of a 32-bit integer.
std::u16string IntToText(long long AValue);

// ASCII text widened code unit by code unit (for literals and numbers only).
std::u16string AsciiToUtf16(std::string_view AText);

} // namespace kalvor
