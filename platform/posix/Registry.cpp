#include "../Registry.h"

namespace kalvor {

// There is no per-user settings store of this kind outside Windows.
std::optional<std::u16string> ReadUserRegistryString(std::u16string_view, std::u16string_view) {
  return std::nullopt;
}

std::optional<uint32_t> ReadUserRegistryDword(std::u16string_view, std::u16string_view) {
  return std::nullopt;
}

std::optional<TRegistryValue> ReadUserRegistryValue(std::u16string_view, std::u16string_view) {
  return std::nullopt;
}

} // namespace kalvor
