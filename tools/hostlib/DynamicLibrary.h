// Loading a shared library by path, per platform.
#pragma once

#include <string>

namespace kalvor {

// AKeepMapped: the library stays in memory after it is closed, as the sanitizers need it.
void* OpenDynamicLibrary(const std::string& APath, bool AKeepMapped, std::string& AError);
void* DynamicLibrarySymbol(void* AHandle, const char* AName);
void CloseDynamicLibrary(void* AHandle);

} // namespace kalvor
