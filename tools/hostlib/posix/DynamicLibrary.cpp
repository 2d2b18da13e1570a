#include "../DynamicLibrary.h"

#include <dlfcn.h>

namespace kalvor {

void* OpenDynamicLibrary(const std::string& APath, bool AKeepMapped, std::string& AError) {
  // Kept mapped after the host closes it: the sanitizers' runtime keeps pointers into a loaded
  // library and would report them as leaks once it is unmapped.
  void* handle = dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL | (AKeepMapped ? RTLD_NODELETE : 0));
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
