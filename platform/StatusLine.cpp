/*
 * Finds the code and the phrase by the line's spaces alone; the text before the first space is not
 * checked.
 */
#include "platform/StatusLine.h"

#include "platform/ParseInt.h"

namespace kalvor {

long StatusCodeOf(std::string_view AStatusLine) {
  const size_t space = AStatusLine.find(' ');
  // In "HTTP/1.1 404" the space is at 8, so 12 characters are just enough.
  if (space == std::string_view::npos || AStatusLine.size() < space + 4)
    return 0;
  const std::string_view digits = AStatusLine.substr(space + 1, 3);
  // ParseDecimal accepts a sign, so "+40" has to be refused here.
  if (digits.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  return static_cast<long>(ParseDecimal(digits, 0, 999).value_or(0));
}

std::string_view ReasonPhrase(std::string_view AStatusLine) {
  const size_t code = AStatusLine.find(' ');
  const size_t reason = code == std::string_view::npos ? code : AStatusLine.find(' ', code + 1);
  return reason == std::string_view::npos ? std::string_view() : AStatusLine.substr(reason + 1);
}

} // namespace kalvor
