// The process list, as far as the engine needs it: is a program with a given image name running?
// Read-only; never starts, signals or waits for a process.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

// The image name a program called AProgram runs under on this platform ("kalvor.exe" on Windows,
// "kalvor" elsewhere).
std::u16string ExecutableImageName(std::u16string_view AProgram);

// True when some process's image name equals AImageName, ASCII letters compared without regard to
// case. The folder a program was started from plays no part. False when the list cannot be read.
bool IsProcessRunning(std::u16string_view AImageName);

} // namespace kalvor
