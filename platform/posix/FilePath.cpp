/*
 * Puts "/" before the UTF-8 form of the path to make it absolute.
 */
#include "../FilePath.h"

#include "../Utf16.h"

#include <string>

namespace kalvor {

std::filesystem::path FileNameFromAddressPath(std::u16string_view APath) {
  return std::filesystem::path("/" + Utf16ToUtf8(APath));
}

} // namespace kalvor
