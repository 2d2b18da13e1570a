#include "../DynamicLibrary.h"

#include <dlfcn.h>

namespace kalvor {

void* OpenDynamicLibrary(const std::string& APath, std::string& AError) {
  void* handle = dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* message = dlerror();
    AError = message ? message : "dlopen failed";
  }
  return handle;
}

void* DynamicLibrarySymbol(void* AHandle, const char* AName) {
  return dlsym(AHandle, AName);
}

void CloseDynamicLibrary(void* AHandle) {
  dlclose(AHandle);
}

} // namespace kalvor
