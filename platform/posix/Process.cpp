#include "../Process.h"

#include "../Utf16.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace kalvor {

namespace {

// Reads the start of a small /proc file into ABuffer without allocating, so the check cannot
// fail half way; false when the file cannot be read.
bool ReadSmallFile(const char* APath, char* ABuffer, size_t ASize, size_t& ALength) {
  const int fd = open(APath, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const ssize_t got = read(fd, ABuffer, ASize - 1);
  close(fd);
  if (got <= 0)
    return false;
  ALength = static_cast<size_t>(got);
  ABuffer[ALength] = 0;
  return true;
}

bool SameAsciiCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size())
    return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(A[i])) !=
        std::tolower(static_cast<unsigned char>(B[i])))
      return false;
  return true;
}

// An ended process that its parent has not reaped yet still has a name, but it is no server.
bool IsZombie(const char* AProcessDir) {
  char path[96];
  std::snprintf(path, sizeof path, "%s/stat", AProcessDir);
  // "pid (name) S ...": the state follows the last ")"; the name may hold ")" itself.
  char stat[512];
  size_t length = 0;
  if (!ReadSmallFile(path, stat, sizeof stat, length))
    return true;
  const std::string_view line(stat, length);
  const size_t close = line.rfind(')');
  return close == std::string_view::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

struct TDirCloser {
  void operator()(DIR* ADir) const { closedir(ADir); }
};

} // namespace

std::u16string ExecutableImageName(std::u16string_view AProgram) {
  return std::u16string(AProgram);
}

bool IsProcessRunning(std::u16string_view AImageName) {
  const std::string wanted = Utf16ToUtf8(AImageName);
  const std::unique_ptr<DIR, TDirCloser> proc(opendir("/proc"));
  if (!proc)
    return false;
  while (const dirent* entry = readdir(proc.get())) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
      continue;
    // comm holds the name the program was started under (without its folder), as the Windows
    // process list holds the image name.
    char dir[64];
    std::snprintf(dir, sizeof dir, "/proc/%.20s", entry->d_name);
    char path[96];
    std::snprintf(path, sizeof path, "%s/comm", dir);
    char comm[64];
    size_t length = 0;
    if (!ReadSmallFile(path, comm, sizeof comm, length))
      continue;
    std::string_view name(comm, length);
    if (!name.empty() && name.back() == '\n')
      name.remove_suffix(1);
    if (SameAsciiCase(name, wanted) && !IsZombie(dir))
      return true;
  }
  return false;
}

} // namespace kalvor
