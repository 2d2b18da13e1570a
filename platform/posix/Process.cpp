#include "../Process.h"

#include "../Utf16.h"

#include <dirent.h>

#include <cctype>
#include <fstream>
#include <string>

namespace kalvor {

namespace {

bool SameAsciiCase(const std::string& A, const std::string& B) {
  if (A.size() != B.size())
    return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(A[i])) !=
        std::tolower(static_cast<unsigned char>(B[i])))
      return false;
  return true;
}

// An ended process that its parent has not reaped yet still has a name, but it is no server.
bool IsZombie(const std::string& AProcessDir) {
  std::ifstream stat(AProcessDir + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return true;
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

} // namespace

std::u16string ExecutableImageName(std::u16string_view AProgram) {
  return std::u16string(AProgram);
}

bool IsProcessRunning(std::u16string_view AImageName) {
  DIR* proc = opendir("/proc");
  if (!proc)
    return false;
  const std::string wanted = Utf16ToUtf8(AImageName);
  bool found = false;
  while (!found) {
    const dirent* entry = readdir(proc);
    if (!entry)
      break;
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
      continue;
    // comm holds the name the program was started under (without its folder), as the Windows
    // process list holds the image name.
    const std::string dir = std::string("/proc/") + entry->d_name;
    std::ifstream comm(dir + "/comm");
    std::string name;
    if (std::getline(comm, name))
      found = SameAsciiCase(name, wanted) && !IsZombie(dir);
  }
  closedir(proc);
  return found;
}

} // namespace kalvor
