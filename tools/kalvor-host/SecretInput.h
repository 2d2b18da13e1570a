// Reads a secret from standard input for kalvor-host set-key: from a pipe or a file as it comes,
// from a console with echo off after a prompt on standard error. The text is never printed; the
// caller wipes it when done.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kalvor::host {

// Everything on standard input (at a console: one line), or nullopt when it holds more than
// AMaxBytes. Blocks until the input ends.
std::optional<std::string> ReadSecretInput(const char* APrompt, size_t AMaxBytes);

// Standard input to its end, or to the first line end when AOneLine; for ReadSecretInput of each
// system once it has settled the echo.
std::optional<std::string> ReadStandardInput(bool AOneLine, size_t AMaxBytes);

// Overwrites AText before its memory is given back.
void WipeSecret(std::string& AText);

} // namespace kalvor::host
