#include "LaunchProbe.h"

#include <windows.h>

#include <fstream>

namespace kalvor::test {

// kalvor-probe.exe sits beside the test program, which the shell searches first.
std::string PrepareLaunchProbe() {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  const std::string log =
      std::string(dir) + "kalvor-probe-" + std::to_string(GetCurrentProcessId()) + ".log";
  DeleteFileA(log.c_str());
  SetEnvironmentVariableA("KALVOR_STAND_IN_LOG", log.c_str());
  return log;
}

} // namespace kalvor::test
