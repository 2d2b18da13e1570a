// Writes to the current user's settings store, for kalvor-host's commands only: the library reads
// its settings and never writes them. Elsewhere than on Windows there is no such store, and every
// write fails saying so.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

// False where there is no per-user registry (everywhere but Windows).
bool HasUserRegistry();

// Stores ABytes as the REG_BINARY value HKEY_CURRENT_USER\AKey\AValue, creating the key when it is
// missing. Empty on success, else why not (the system's own words). Blocks for the system call.
std::u16string WriteUserRegistryBinary(std::u16string_view AKey, std::u16string_view AValue,
                                       std::string_view ABytes);

// Removes the value HKEY_CURRENT_USER\AKey\AValue; AWasThere tells whether it existed. Empty on
// success (also when nothing was there), else why not.
std::u16string DeleteUserRegistryValue(std::u16string_view AKey, std::u16string_view AValue,
                                       bool& AWasThere);

} // namespace kalvor
