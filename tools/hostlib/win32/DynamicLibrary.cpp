#include "../DynamicLibrary.h"

#include "platform/Utf16.h"

#include <windows.h>

namespace kalvor {

void* OpenDynamicLibrary(const std::string& APath, bool, std::string& AError) {
  const std::u16string path = Utf8ToUtf16(APath);
  HMODULE module = LoadLibraryW(reinterpret_cast<const wchar_t*>(path.c_str()));
  if (!module)
    AError = "LoadLibrary failed with error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(module);
}

void* DynamicLibrarySymbol(void* AHandle, const char* AName) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(AHandle), AName));
}

void CloseDynamicLibrary(void* AHandle) {
  FreeLibrary(static_cast<HMODULE>(AHandle));
}

} // namespace kalvor
