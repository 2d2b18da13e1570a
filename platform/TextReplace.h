// Replacing every occurrence of a text in a text: one left-to-right pass, the replacements never
// searched again. Shared by every layer from net/ up.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

// Every occurrence of AFrom replaced by ATo; an empty AFrom replaces nothing.
std::u16string ReplaceAll(std::u16string_view AText, std::u16string_view AFrom,
                          std::u16string_view ATo);

} // namespace kalvor
