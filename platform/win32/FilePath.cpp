/*
 * Turns each "/" of the path into a backslash and puts nothing in front.
 */
#include "../FilePath.h"

#include <string>

namespace kalvor {

std::filesystem::path FileNameFromAddressPath(std::u16string_view APath) {
  std::wstring name(APath.begin(), APath.end());
  for (wchar_t& c : name)
    if (c == L'/')
      c = L'\\';
  return std::filesystem::path(name);
}

} // namespace kalvor
