// ASCII-only case rules, the ones model ids, language codes, URL schemes and header names are
// compared with: only A-Z and a-z map onto each other, every other character stays as it is.
// One home for every layer from net/ up; nothing here depends on a locale.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

char AsciiLower(char AChar);
char16_t AsciiLower(char16_t AChar);
char16_t AsciiUpper(char16_t AChar);

std::string AsciiLowerText(std::string_view AText);
std::u16string AsciiLowerText(std::u16string_view AText);
std::u16string AsciiUpperText(std::u16string_view AText);

// Equal after mapping ASCII a-z onto A-Z; every other character must be equal as it is.
bool SameTextAscii(std::u16string_view A, std::u16string_view B);

// Whether AText starts with APrefix, ASCII case aside ("Content-Length:" for "content-length:").
bool StartsWithAscii(std::string_view AText, std::string_view APrefix);
bool StartsWithAscii(std::u16string_view AText, std::u16string_view APrefix);

} // namespace kalvor
