// The reader of decimal fractions in text that comes from outside (parameter values): a sign,
// digits with one decimal separator and an exponent, nothing else, in ASCII digits only.
#pragma once

#include <optional>
#include <string_view>

namespace kalvor {

// The value of AText when it is "[+|-]digits[S digits][(e|E)[+|-]digits]" with ADecimalSeparator
// as S and at least one digit before the exponent; else nullopt. Nothing is trimmed.
std::optional<double> ParseFloat(std::u16string_view AText, char16_t ADecimalSeparator);

} // namespace kalvor
