// Loads the plug-in library by path and resolves its 37 exports by name, exactly as the host
// application does. Used by kalvor-host and by the tests that drive the built library.
#pragma once

#include "plugin/KalvorExports.h"

#include <string>

namespace kalvor {

class TPluginLibrary {
public:
  TPluginLibrary() = default;
  ~TPluginLibrary();
  TPluginLibrary(const TPluginLibrary&) = delete;
  TPluginLibrary& operator=(const TPluginLibrary&) = delete;

  // Loads APath and resolves every export; false with Error() when any step fails. A library
  // kept mapped (natively) is not unloaded by Unload, so its state survives a reload.
  bool Load(const std::string& APath, bool AKeepMapped = true);
  // Unloads the library; the function pointers are cleared.
  void Unload();
  bool IsLoaded() const { return fHandle != nullptr; }
  const std::string& Error() const { return fError; }

  // The file the library was loaded from, and the version it carries (empty when none).
  std::string File() const;
  std::string Version() const;

  // Looks up an export by name (nullptr when missing), for checks beyond the 37.
  void* Symbol(const char* AName) const;

#define KALVOR_DECLARE_MEMBER(Name, Result, Params) TKalvorFn_##Name Name = nullptr;
  KALVOR_EXPORTS(KALVOR_DECLARE_MEMBER)
#undef KALVOR_DECLARE_MEMBER

private:
  void* fHandle = nullptr;
  std::string fError;
};

} // namespace kalvor
