#include "LaunchProbe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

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

} // namespace kalvor::test
