// Loading a shared library by path, per platform.
#pragma once

#include <string>

namespace kalvor {

void* OpenDynamicLibrary(const std::string& APath, std::string& AError);
void* DynamicLibrarySymbol(void* AHandle, const char* AName);
void CloseDynamicLibrary(void* AHandle);

} // namespace kalvor
