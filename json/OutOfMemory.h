// The one failure an answer reader reports on its own: memory ran out while it read.
#pragma once

#include "net/Failure.h"

namespace kalvor {

// Called once the reader's memory has been released, so the short text normally fits; if even
// that fails the kind still tells what happened.
inline TFailure AnswerOutOfMemory() noexcept {
  try {
    return {TFailureKind::OutOfMemory, u"There is not enough memory to read the server's answer."};
  } catch (...) {
    return {TFailureKind::OutOfMemory, {}};
  }
}

} // namespace kalvor
