// Data protected for the current user by the system (Windows' data protection): only this user
// on this machine can turn it back into the data. Other systems have no such store; there both
// operations fail. Nothing here keeps, logs or shows the data.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

// False where the system has no per-user protection (everywhere but Windows).
bool HasUserDataProtection();

// The protected bytes for AData; nullopt when protection fails or does not exist. Blocks only for
// the system call; any thread.
std::optional<std::string> ProtectForCurrentUser(std::string_view AData);

// The data AProtected was made from; nullopt when it cannot be unprotected (made by another user
// or on another machine, damaged, no protection here). Blocks only for the system call; any thread.
std::optional<std::string> UnprotectForCurrentUser(std::string_view AProtected);

} // namespace kalvor
