#include "../Environment.h"

#include "../Utf16.h"

#include <cstdlib>

namespace kalvor {

// The environment holds bytes; like the rest of this system they are read as UTF-8.
std::optional<std::u16string> ReadEnvironmentVariable(std::u16string_view AName) {
  const char* value = std::getenv(Utf16ToUtf8(AName).c_str());
  if (!value)
    return std::nullopt;
  return Utf8ToUtf16(value);
}

} // namespace kalvor
