#include "../ProtectedData.h"

namespace kalvor {

// No per-user protected store exists here: protected bytes can neither be made nor read.
bool HasUserDataProtection() {
  return false;
}

std::optional<std::string> ProtectForCurrentUser(std::string_view) {
  return std::nullopt;
}

std::optional<std::string> UnprotectForCurrentUser(std::string_view) {
  return std::nullopt;
}

} // namespace kalvor
