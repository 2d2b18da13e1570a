// The user's regional settings as far as parameter lists need them.
#pragma once

#include <string_view>

namespace kalvor {

// The decimal separator of the user's number format ("." or "," usually).
char16_t UserDecimalSeparator();

// Whole-text equality ignoring letter case by the user locale's rules.
bool SameTextUserLocale(std::u16string_view A, std::u16string_view B);

} // namespace kalvor
