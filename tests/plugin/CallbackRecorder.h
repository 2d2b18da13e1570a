// A progress callback for the library that records how it was called. On i386 the callee is
// written in assembly, so the test sees exactly which registers carried the arguments.
#pragma once

#include "plugin/KalvorExports.h"

#include <string>
#include <vector>

namespace kalvor::test {

struct TCallbackCall {
  int32_t Pos;
  int32_t Max;
  std::u16string Title;
};

// The function to register with SetProgressCallback.
TKalvorProgressCallback RecordingCallback();
std::vector<TCallbackCall>& RecordedCalls();

} // namespace kalvor::test
