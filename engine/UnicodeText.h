// Unicode rules that must give the same answer in both builds, so they read one committed table
// instead of the C library's or the system's locale data: what a letter is, and the simple
// lower-case mapping used to compare text without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

// True for a code point of general category L (Lu, Ll, Lt, Lm, Lo).
bool IsLetter(char32_t ACode);
// The simple lower-case mapping of a code point; itself when it has none.
char32_t LowerCase(char32_t ACode);

// True when AText holds at least one letter; lone surrogates are no letters.
bool HasLetter(std::u16string_view AText);
// AText with every code point replaced by its lower-case mapping; the length never changes,
// because no simple mapping crosses the line between one and two code units.
std::u16string LowerCaseText(std::u16string_view AText);

} // namespace kalvor
