/*
 * Binds a shared library to typed function pointers, one for each name in KALVOR_EXPORTS. Load
 * opens the file and resolves the names in turn, and a single missing one unloads everything, so
 * the object ends up with all pointers or none. The destructor unloads as well, and lookups on an
 * object without a handle return an empty result.
 */
#include "PluginLibrary.h"

#include "DynamicLibrary.h"

namespace kalvor {

TPluginLibrary::~TPluginLibrary() {
  Unload();
}

bool TPluginLibrary::Load(const std::string& APath, bool AKeepMapped) {
  // The old library goes first, so a failed Load leaves the object empty and not with its previous
  // library.
  Unload();
  fHandle = OpenDynamicLibrary(APath, AKeepMapped, fError);
  if (!fHandle)
    return false;
#define KALVOR_RESOLVE(Name, Result, Params)                                                       \
  Name = reinterpret_cast<TKalvorFn_##Name>(DynamicLibrarySymbol(fHandle, #Name));                 \
  if (!Name) {                                                                                     \
    fError = "missing export " #Name;                                                              \
    Unload();                                                                                      \
    return false;                                                                                  \
  }
  KALVOR_EXPORTS(KALVOR_RESOLVE)
#undef KALVOR_RESOLVE
  return true;
}

void TPluginLibrary::Unload() {
#define KALVOR_CLEAR(Name, Result, Params) Name = nullptr;
  KALVOR_EXPORTS(KALVOR_CLEAR)
#undef KALVOR_CLEAR
  if (fHandle)
    CloseDynamicLibrary(fHandle);
  fHandle = nullptr;
}

std::string TPluginLibrary::File() const {
  return fHandle ? DynamicLibraryFile(fHandle) : std::string();
}

std::string TPluginLibrary::Version() const {
  return fHandle ? DynamicLibraryVersion(fHandle) : std::string();
}

void* TPluginLibrary::Symbol(const char* AName) const {
  return fHandle ? DynamicLibrarySymbol(fHandle, AName) : nullptr;
}

} // namespace kalvor
