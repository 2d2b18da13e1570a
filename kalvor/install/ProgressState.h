// What the install flow keeps for the host's progress bar: the callback the host registered and
// its language. Pure data, held by the engine.
#pragma once

#include "engine/AIEngine.h"

#include <cstdint>
#include <string>

namespace kalvor {

inline constexpr int32_t kDefaultProgressLanguage = 9;

struct TProgressState {
  TExternalProgressCallback ProgressCallback; // empty: no reports
  int32_t ProgressLanguage = kDefaultProgressLanguage;
};

} // namespace kalvor
