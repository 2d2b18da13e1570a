/*
 * Answers for a system without a registry: writing and deleting change nothing and return the same
 * error text, and a delete reports that no value was there.
 */
#include "../RegistryWriter.h"

namespace kalvor {

namespace {
constexpr char16_t kNoRegistry[] = u"there is no per-user registry on this system (Windows only).";
} // namespace

bool HasUserRegistry() {
  return false;
}

std::u16string WriteUserRegistryBinary(std::u16string_view, std::u16string_view, std::string_view) {
  return kNoRegistry;
}

std::u16string DeleteUserRegistryValue(std::u16string_view, std::u16string_view, bool& AWasThere) {
  AWasThere = false;
  return kNoRegistry;
}

} // namespace kalvor
