#include "LaunchProbe.h"

#include <windows.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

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

std::string WaitForProbeLog(const std::string& ALog, int ATimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  while (true) {
    std::ifstream in(ALog);
    std::stringstream text;
    text << in.rdbuf();
    if (!text.str().empty() || std::chrono::steady_clock::now() > deadline)
      return text.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

} // namespace kalvor::test
