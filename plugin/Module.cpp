#include "Module.h"

#include "engine/AITranslation.h"
#include "net/HTTPWrapper.h"

namespace kalvor {

TKalvorAIEngine* TheEngine = nullptr;

bool ModuleLoad() noexcept {
  try {
    GlobalModuleState().Release();
    TheEngine = new TKalvorAIEngine();
    return true;
  } catch (...) {
    return false;
  }
}

void ModuleUnload() noexcept {
  delete TheEngine;
  TheEngine = nullptr;
  GlobalModuleState().Release();
  ReleaseGlossaries();
  ReleaseHTTPModule();
  ReleaseResultSlots();
}

} // namespace kalvor
