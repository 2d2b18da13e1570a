#include "kalvor/ModuleState.h"

namespace kalvor {

void TModuleState::Release() {
  InstalledModels.clear();
  InstalledModels.shrink_to_fit();
  ProgressCallback = nullptr;
  ProgressLanguage = kDefaultProgressLanguage;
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
