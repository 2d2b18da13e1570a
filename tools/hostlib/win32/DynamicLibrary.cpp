/*
 * Implements the library functions with the Win32 loader, converting paths between UTF-8 and
 * UTF-16 at the border. A failed load becomes a sentence that joins a plain meaning, the error
 * number and the system's text. The version comes from the module's own version resource.
 */
#include "../DynamicLibrary.h"
#include "SystemMessage.h"

#include "platform/Utf16.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace kalvor {

namespace {

// What a load failure means to a person choosing the file; the system's own text follows.
const char* LoadFailureMeaning(DWORD AError) {
  switch (AError) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_MOD_NOT_FOUND:
    return "the file does not exist, or a DLL it needs is missing";
  case ERROR_BAD_EXE_FORMAT:
    return "the file is not a 32-bit Windows DLL";
  case ERROR_ACCESS_DENIED:
    return "the file may not be read";
  case ERROR_DLL_INIT_FAILED:
    return "the DLL refused to load";
  default:
    return "Windows could not load it";
  }
}

} // namespace

// The flag for keeping the library mapped has no effect here, so FreeLibrary gives up this
// reference in either case.
void* OpenDynamicLibrary(const std::string& APath, bool, std::string& AError) {
  const std::u16string path = Utf8ToUtf16(APath);
  HMODULE module = LoadLibraryW(reinterpret_cast<const wchar_t*>(path.c_str()));
  if (!module) {
    // Read straight after the failed call, before another system call can overwrite it.
    const DWORD error = GetLastError();
    const std::string system = SystemMessage(error);
    // Error 5, for example, starts as "the file may not be read (Windows error 5" and goes on with
    // the system's text, if there is one.
    AError = std::string(LoadFailureMeaning(error)) + " (Windows error " + std::to_string(error) +
             (system.empty() ? "" : ": " + system) + ")";
  }
  return reinterpret_cast<void*>(module);
}

void* DynamicLibrarySymbol(void* AHandle, const char* AName) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(AHandle), AName));
}

void CloseDynamicLibrary(void* AHandle) {
  FreeLibrary(static_cast<HMODULE>(AHandle));
}

std::string DynamicLibraryFile(void* AHandle) {
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(AHandle), path.data(),
                                          static_cast<DWORD>(path.size()));
  // A length equal to the buffer size means that the path was truncated, so it is refused like a
  // failure.
  if (length == 0 || length >= path.size())
    return {};
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(path.data()), length));
}

std::string DynamicLibraryVersion(void* AHandle) {
  // Read from the mapped resource itself: no version.dll for the tool to import.
  const HMODULE module = static_cast<HMODULE>(AHandle);
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
  if (!resource)
    return {};
  HGLOBAL loaded = LoadResource(module, resource);
  const auto* bytes = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
  // VS_VERSIONINFO: three WORDs and L"VS_VERSION_INFO" with its NUL (38 bytes), padded to 40,
  // then the fixed file information.
  constexpr size_t kFixedInfoOffset = 40;
  VS_FIXEDFILEINFO info;
  // The size is checked before the copy, so a resource too short to hold the whole structure is
  // not read past its end.
  if (!bytes || SizeofResource(module, resource) < kFixedInfoOffset + sizeof info)
    return {};
  std::memcpy(&info, bytes + kFixedInfoOffset, sizeof info);
  // The fixed signature of VS_FIXEDFILEINFO confirms that the structure really starts at this
  // offset.
  if (info.dwSignature != 0xFEEF04BD)
    return {};
  // Three of the four 16-bit parts are used: 0x00010002 and 0x00030004 give "1.2.3".
  return std::to_string(HIWORD(info.dwFileVersionMS)) + "." +
         std::to_string(LOWORD(info.dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info.dwFileVersionLS));
}

} // namespace kalvor
