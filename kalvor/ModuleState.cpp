#include "kalvor/ModuleState.h"

#include <atomic>

namespace kalvor {

uint64_t TInstalledModelList::NextVersion() {
  // One counter for every list: a list made anew never takes a version an index has seen.
  static std::atomic<uint64_t> last{0};
  return ++last;
}

TInstalledModelList& TInstalledModelList::Changed() {
  fVersion = NextVersion();
  return *this;
}

void TModuleState::Release() {
  InstalledModels.clear();
  InstalledModels.shrink_to_fit();
  ProgressCallback = nullptr;
  ProgressLanguage = kDefaultProgressLanguage;
  ProgressTitle.clear();
  ProgressTitle.shrink_to_fit();
  ModelsListed = false;
  TranslationMemory->Clear();
}

namespace {
// Owned by the module's load and unload, never by a static destructor.
TModuleState* gState = nullptr;
} // namespace

TModuleState& GlobalModuleState() {
  if (!gState)
    gState = new TModuleState;
  return *gState;
}

void ReleaseGlobalModuleState() {
  delete gState;
  gState = nullptr;
}

} // namespace kalvor
