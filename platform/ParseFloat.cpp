/*
 * Checks the number's form by hand while writing an ASCII copy with "." as separator, then lets
 * from_chars convert the copy. With "," as separator, "+1,5e3" is copied as "+1.5e3" and gives
 * 1500. The check by hand keeps out words from_chars would accept, such as "inf" and "nan".
 */
#include "ParseFloat.h"

#include "ParseInt.h"

#include <charconv>
#include <string>

namespace kalvor {

std::optional<double> ParseFloat(std::u16string_view AText, char16_t ADecimalSeparator) {
  size_t i = 0;
  const size_t n = AText.size();
  // from_chars reads the C locale's form: the sign, digits, "." and "e" in ASCII.
  std::string ascii;
  if (i < n && (AText[i] == u'+' || AText[i] == u'-'))
    ascii.push_back(static_cast<char>(AText[i++]));
  // Counts the digits on both sides of the separator, so "5," and ",5" pass but "," alone does
  // not.
  size_t digits = 0;
  for (; i < n && IsAsciiDigit(AText[i]); ++i, ++digits)
    ascii.push_back(static_cast<char>(AText[i]));
  if (i < n && AText[i] == ADecimalSeparator) {
    ascii.push_back('.');
    for (++i; i < n && IsAsciiDigit(AText[i]); ++i, ++digits)
      ascii.push_back(static_cast<char>(AText[i]));
  }
  if (digits == 0)
    return std::nullopt;
  if (i < n && (AText[i] == u'e' || AText[i] == u'E')) {
    ascii.push_back('e');
    ++i;
    if (i < n && (AText[i] == u'+' || AText[i] == u'-'))
      ascii.push_back(static_cast<char>(AText[i++]));
    size_t exponent = 0;
    for (; i < n && IsAsciiDigit(AText[i]); ++i, ++exponent)
      ascii.push_back(static_cast<char>(AText[i]));
    if (exponent == 0)
      return std::nullopt;
  }
  if (i != n)
    return std::nullopt;
  const char* first = ascii.c_str();
  // from_chars accepts no leading plus sign, though it does take one in the exponent.
  if (*first == '+')
    ++first;
  double value = 0;
  const auto result = std::from_chars(first, ascii.c_str() + ascii.size(), value);
  // A value outside double's range, such as "1e999", ends here as nullopt.
  if (result.ec != std::errc() || result.ptr != ascii.c_str() + ascii.size())
    return std::nullopt;
  return value;
}

} // namespace kalvor
