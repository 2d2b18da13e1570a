#include "LaunchProbe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace kalvor::test {

namespace {

// The probes' folders go when the test program ends; the probe has written its line by then.
struct TProbeFolders {
  std::vector<std::string> Paths;
  ~TProbeFolders() {
    for (const std::string& path : Paths) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
};

} // namespace

std::string PrepareLaunchProbe() {
  static TProbeFolders folders;
  char dir[] = "/tmp/kalvor-probe-XXXXXX";
  if (!mkdtemp(dir))
    return {};
  folders.Paths.push_back(dir);
  const std::string log = std::string(dir) + "/probe.log";
  const std::string script = std::string(dir) + "/kalvor-probe";
  std::ofstream(script) << "#!/bin/sh\necho \"$*\" >> '" << log << "'\n";
  chmod(script.c_str(), 0755);
  const char* path = getenv("PATH");
  setenv("PATH", (std::string(dir) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  return log;
}

} // namespace kalvor::test
