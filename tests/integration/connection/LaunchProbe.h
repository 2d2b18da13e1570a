// A program the engine can be told to launch as its server ("kalvor-probe"): it records its
// arguments in a file and exits, so a test can see that and how the engine launched it.
#pragma once

#include <string>

namespace kalvor::test {

// Makes "kalvor-probe" findable for a launch and returns the file it will write.
std::string PrepareLaunchProbe();

// Waits (bounded) until the probe wrote its line; returns the lines written so far.
std::string WaitForProbeLog(const std::string& ALog, int ATimeoutMs);

} // namespace kalvor::test
