#include "Module.h"

#include "engine/unreached/AITranslation.h"
#include "net/HTTPWrapper.h"

namespace kalvor {

TKalvorAIEngine* TheEngine = nullptr;

bool ModuleLoad() noexcept {
  try {
    // Made here, not on first use, so that no export can meet an allocation outside its guard.
    if (!CreateResultSlots())
      return false;
    TheEngine = new TKalvorAIEngine();
    return true;
  } catch (...) {
    return false;
  }
}

void ModuleUnload() noexcept {
  // The one order of teardown, on every build and whichever way the library goes: the engine
  // with the state it keeps (the model list, the progress callback, the translation memory), then
  // what the exports and the transport keep.
  delete TheEngine;
  TheEngine = nullptr;
  ReleaseGlossaries();
  ReleaseHTTPModule();
  ReleaseResultSlots();
}

} // namespace kalvor
