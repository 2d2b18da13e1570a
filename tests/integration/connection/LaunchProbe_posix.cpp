#include "LaunchProbe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace kalvor::test {

std::string PrepareLaunchProbe() {
  char dir[] = "/tmp/kalvor-probe-XXXXXX";
  if (!mkdtemp(dir))
    return {};
  const std::string log = std::string(dir) + "/probe.log";
  const std::string script = std::string(dir) + "/kalvor-probe";
  std::ofstream(script) << "#!/bin/sh\necho \"$*\" >> '" << log << "'\n";
  chmod(script.c_str(), 0755);
  const char* path = getenv("PATH");
  setenv("PATH", (std::string(dir) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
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
