#include "HostCommands.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <cstdio>

namespace kalvor::host {

std::u16string Wide(const std::string& AText) {
  return Utf8ToUtf16(AText);
}

std::string Narrow(const char16_t* AText) {
  return AText ? Utf16ToUtf8(std::u16string_view(AText)) : std::string("(null)");
}

void PrintLine(const std::string& AText) {
  std::fwrite(AText.data(), 1, AText.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int ReportFailure(TPluginLibrary& ALibrary) {
  const std::string error = Narrow(ALibrary.GetLastEngineError());
  std::fprintf(stderr, "error: %s\n", error.empty() ? "(no error text)" : error.c_str());
  return 1;
}

std::string TakeOption(TArgs& AArgs, const std::string& AName, const std::string& ADefault) {
  const auto at = std::find(AArgs.begin(), AArgs.end(), AName);
  if (at == AArgs.end() || at + 1 == AArgs.end())
    return ADefault;
  std::string value = *(at + 1);
  AArgs.erase(at, at + 2);
  return value;
}

bool TakeFlag(TArgs& AArgs, const std::string& AName) {
  const auto at = std::find(AArgs.begin(), AArgs.end(), AName);
  if (at == AArgs.end())
    return false;
  AArgs.erase(at);
  return true;
}

} // namespace kalvor::host
