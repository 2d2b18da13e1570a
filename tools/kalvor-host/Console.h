// What kalvor-host exchanges with the person at the terminal, per system: the arguments as the
// system gives them, text written so that a console shows every language (UTF-8 when redirected),
// and the bytes of a file or of standard input. Every text here is UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor::host {

enum class TStream { Out, Err };

// The whole of AText, as the stream's reader can show it: a console gets the characters, a file
// or a pipe the UTF-8 bytes.
void WriteText(TStream AStream, std::string_view AText);
// True when AStream is a console (a terminal), where a progress line may be drawn in place.
bool IsConsole(TStream AStream);

// The bytes of the file APath, or nullopt with AError (the system's words) when it cannot be read
// or holds more than AMaxBytes.
std::optional<std::string> ReadFileBytes(const std::string& APath, size_t AMaxBytes,
                                         std::string& AError);
// Standard input to its end (at a console: what is typed until the end-of-input key), as UTF-8;
// nullopt with AError when it cannot be read or holds more than AMaxBytes.
std::optional<std::string> ReadInputBytes(size_t AMaxBytes, std::string& AError);

// The program's entry: the arguments after the program's own name, and that name.
int HostMain(const std::string& AProgram, std::vector<std::string> AArgs);

} // namespace kalvor::host
