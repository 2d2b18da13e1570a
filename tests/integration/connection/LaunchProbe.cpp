/*
 * Reopens the log every 10 ms until it holds some text or the deadline passes, so a probe that
 * never wrote gives an empty string, not an error.
 */
#include "LaunchProbe.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace kalvor::test {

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
