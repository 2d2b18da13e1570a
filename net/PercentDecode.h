// Percent escapes of file addresses, one character per escape (code 1 to 255); anything else
// after a "%" is dropped together with it. Multi-byte UTF-8 escapes are not joined.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

std::u16string PercentDecode(std::u16string_view AText);

} // namespace kalvor
