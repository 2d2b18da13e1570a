// The written side of the framework's string lists: items joined by one separator, an item that
// holds the separator or a double quote enclosed in double quotes. The reading side is ParamList;
// this file must not grow a second reader.
#pragma once

#include <string>
#include <vector>

namespace kalvor {

// Items joined by ASeparator, none after the last. An item that contains ASeparator or '"' is
// enclosed in '"' with each '"' inside doubled; a list of exactly one empty item gives "\"\"" so
// that reading it back yields that item instead of an empty list.
std::u16string DelimitedText(const std::vector<std::u16string>& AItems, char16_t ASeparator);

} // namespace kalvor
