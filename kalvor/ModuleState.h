// State that lives once per loaded library rather than per engine object: the installed-model
// list, the host's progress callback with its language, and the translation memory. The
// library's engine uses the one global instance; tests give each engine a fresh one.
#pragma once

#include "kalvor/install/ProgressState.h"
#include "kalvor/models/InstalledModels.h"
#include "kalvor/text/translation/TranslationMemory.h"

#include <memory>

namespace kalvor {

// The catalogue's part and the install flow's part are their own types, so that each part
// sees only its own.
struct TModuleState : TModelState, TProgressState {
  // The translations made so far, answered again without a request; shared by the copies of a
  // state.
  std::shared_ptr<TTranslationMemory> TranslationMemory = std::make_shared<TTranslationMemory>();

  // Back to the state of a freshly loaded library.
  void Release();
};

// The library's own module state, made on first use.
TModuleState& GlobalModuleState();
// Frees it (library unload); a later use starts afresh.
void ReleaseGlobalModuleState();

} // namespace kalvor
