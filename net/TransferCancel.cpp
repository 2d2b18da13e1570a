/*
 * Sets the stop flag and wakes the attached waker under one lock, so Detach cannot return while a
 * Wake is running.
 */
#include "TransferCancel.h"

namespace kalvor {

void TTransferCancel::Cancel() noexcept {
  std::lock_guard<std::mutex> lock(fLock);
  fCancelled = true;
  if (fWaker)
    fWaker->Wake();
}

void TTransferCancel::Attach(ITransferWaker* AWaker) noexcept {
  std::lock_guard<std::mutex> lock(fLock);
  fWaker = AWaker;
}

void TTransferCancel::Detach() noexcept {
  std::lock_guard<std::mutex> lock(fLock);
  fWaker = nullptr;
}

} // namespace kalvor
