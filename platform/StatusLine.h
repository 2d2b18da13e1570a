// The parts of an HTTP status line ("HTTP/1.1 404 Not Found"), read in one place for the transfer
// and the REST front. Outside text: a line of another shape gives 0 and an empty phrase.
#pragma once

#include <string_view>

namespace kalvor {

// The three digits after the first space; 0 when they are not three digits.
long StatusCodeOf(std::string_view AStatusLine);

// What follows the code ("Not Found"); empty when nothing does.
std::string_view ReasonPhrase(std::string_view AStatusLine);

} // namespace kalvor
