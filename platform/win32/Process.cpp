/*
 * Finds a running program by walking a snapshot of the process list and comparing image names
 * without regard to ASCII case. ExecutableImageName adds the ".exe" that such names usually carry,
 * so its result suits IsProcessRunning.
 */
#include "../Process.h"
#include "platform/AsciiCase.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cwchar>

namespace kalvor {

namespace {

bool SameImageName(const wchar_t* AEntry, std::u16string_view AName) {
  const size_t length = wcsnlen(AEntry, MAX_PATH);
  if (length != AName.size())
    return false;
  for (size_t i = 0; i < length; ++i)
    if (AsciiLower(static_cast<char16_t>(AEntry[i])) != AsciiLower(AName[i]))
      return false;
  return true;
}

} // namespace

std::u16string ExecutableImageName(std::u16string_view AProgram) {
  return std::u16string(AProgram) + u".exe";
}

bool IsProcessRunning(std::u16string_view AImageName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return false;
  PROCESSENTRY32W entry;
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof(entry);
  bool found = false;
  // Ends at the first match or at the end of the list, so the snapshot is closed on both ways out.
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry))
    found = SameImageName(entry.szExeFile, AImageName);
  CloseHandle(snapshot);
  return found;
}

} // namespace kalvor
