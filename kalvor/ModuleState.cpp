#include "ModuleState.h"

namespace kalvor {

void TModuleState::Release() {
  InstalledModels.clear();
  InstalledModels.shrink_to_fit();
  ProgressCallback = nullptr;
  ProgressLanguage = kDefaultProgressLanguage;
  ProgressTitle.clear();
  ProgressTitle.shrink_to_fit();
}

TModuleState& GlobalModuleState() {
  // Never destroyed by static destructors: unload releases its contents explicitly, in order.
  static TModuleState* state = new TModuleState;
  return *state;
}

} // namespace kalvor
