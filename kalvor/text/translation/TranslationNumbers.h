// The numbers in a text as a reviewer compares them across languages: by the value of their
// digits, of any script, with the separators a locale writes inside a number dropped, so that
// "1,000.50", "1.000,50" and "1 000,50" are the same number. Pure text rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvor {

// The number that starts at AText[AAt], a decimal digit: its digits as ASCII digits in ADigits,
// and the units it takes. A "," or "." between two digits belongs to it; an apostrophe (' or ’),
// a blank, U+00A0, U+202F or U+2009 only before a group of exactly three digits. Returns 0 when
// AText[AAt] is no digit.
size_t ReadNumber(std::u16string_view AText, size_t AAt, std::string& ADigits);

} // namespace kalvor
