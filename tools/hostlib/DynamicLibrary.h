// Loading a shared library by path, per platform, and what the loaded file says about itself.
#pragma once

#include <string>

namespace kalvor {

// AKeepMapped: the library stays in memory after it is closed, as the sanitizers need it.
void* OpenDynamicLibrary(const std::string& APath, bool AKeepMapped, std::string& AError);
void* DynamicLibrarySymbol(void* AHandle, const char* AName);
void CloseDynamicLibrary(void* AHandle);

// The file the loader took the library from; empty when it cannot say.
std::string DynamicLibraryFile(void* AHandle);
// The version the library file carries ("1.2.3": the DLL's version resource, the shared object's
// version note); empty when it carries none.
std::string DynamicLibraryVersion(void* AHandle);

} // namespace kalvor
