// English names of the ISO 639-1 language codes, for the instructions sent to the model.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

// The English name of a two-letter code (ASCII letters in either case, nothing trimmed), or the
// empty text when the code is not in the table.
std::u16string LanguageNameFromCode(std::u16string_view ACode);

} // namespace kalvor
