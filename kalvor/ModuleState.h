// State that lives once per loaded library rather than per engine object: the installed-model
// list, the host's progress callback with its language, and the download status text. The
// library's engine uses the one global instance; tests give each engine a fresh one.
#pragma once

#include "engine/AIEngine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kalvor {

struct TInstalledModel {
  std::u16string ID;          // exactly as the server reports it, or as it was pulled
  std::u16string DisplayName; // computed when the entry was added
};

inline constexpr int32_t kDefaultProgressLanguage = 9;

struct TModuleState {
  std::vector<TInstalledModel> InstalledModels;
  TExternalProgressCallback ProgressCallback; // empty: no reports
  int32_t ProgressLanguage = kDefaultProgressLanguage;
  std::u16string ProgressTitle; // the title passed while a model is pulled

  // Back to the state of a freshly loaded library.
  void Release();
};

// The library's own module state, made on first use.
TModuleState& GlobalModuleState();
// Frees it (library unload); a later use starts afresh.
void ReleaseGlobalModuleState();

} // namespace kalvor
