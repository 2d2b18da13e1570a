/*
 * Has the shell open a file with its window hidden. The shell's result is dropped, so the caller
 * does not learn of a failed start.
 */
#include "../Launch.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace kalvor {

void LaunchDetached(std::u16string_view AFile, std::u16string_view AParameters) {
  const std::wstring file(AFile.begin(), AFile.end());
  const std::wstring parameters(AParameters.begin(), AParameters.end());
  ShellExecuteW(nullptr, L"open", file.c_str(), parameters.c_str(), L"", SW_HIDE);
}

} // namespace kalvor
