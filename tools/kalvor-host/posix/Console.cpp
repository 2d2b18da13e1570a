/*
 * Console and file access on POSIX systems through C streams, together with the program's entry
 * point. Files and standard input share one bounded reader, which returns either all the bytes or
 * nothing and an error text.
 */
#include "../Console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace kalvor::host {

namespace {

FILE* File(TStream AStream) {
  return AStream == TStream::Out ? stdout : stderr;
}

std::optional<std::string> ReadAll(FILE* AFile, size_t AMaxBytes, std::string& AError) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, AFile);
    // Tested before appending, so the text never grows past the limit; input of exactly AMaxBytes
    // is accepted.
    if (bytes.size() + got > AMaxBytes) {
      AError = "it holds more than " + std::to_string(AMaxBytes / (1024 * 1024)) + " MiB";
      return std::nullopt;
    }
    bytes.append(buffer, got);
    // fread returns less than a full buffer only at the end or on an error, and ferror below tells
    // the two apart.
    if (got < sizeof buffer)
      break;
  }
  if (std::ferror(AFile)) {
    AError = std::strerror(errno);
    return std::nullopt;
  }
  return bytes;
}

} // namespace

void WriteText(TStream AStream, std::string_view AText) {
  FILE* file = File(AStream);
  std::fwrite(AText.data(), 1, AText.size(), file);
  // Flushed at once, so that text without a line end, such as a progress line, appears immediately
  // and output keeps its order across the two streams.
  std::fflush(file);
}

bool IsConsole(TStream AStream) {
  return isatty(AStream == TStream::Out ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

std::optional<std::string> ReadFileBytes(const std::string& APath, size_t AMaxBytes,
                                         std::string& AError) {
  FILE* file = std::fopen(APath.c_str(), "rb");
  if (!file) {
    AError = std::strerror(errno);
    return std::nullopt;
  }
  std::optional<std::string> bytes = ReadAll(file, AMaxBytes, AError);
  std::fclose(file);
  return bytes;
}

std::optional<std::string> ReadInputBytes(size_t AMaxBytes, std::string& AError) {
  return ReadAll(stdin, AMaxBytes, AError);
}

} // namespace kalvor::host

int main(int argc, char** argv) {
  // argc may be 0; then the program name is empty and the argument range starts and ends at argv.
  return kalvor::host::HostMain(argc > 0 && argv[0] ? argv[0] : "",
                                std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
