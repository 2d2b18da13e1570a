// Read-only access to the process environment: the one place outside settings the user can name
// the model server's address. Nothing here writes or caches a variable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

// The value of the variable AName; nullopt when it is not set. Blocks only for the copy; callable
// from any thread, but not while another thread changes the environment.
std::optional<std::u16string> ReadEnvironmentVariable(std::u16string_view AName);

} // namespace kalvor
