// A stop request for a transfer that may come from any thread, also while the transfer waits for
// a server that sends nothing: the transfer attaches a waker while it runs and Cancel wakes it.
// The owner (the operation that starts transfers) resets it when a new operation begins.
#pragma once

#include <atomic>
#include <mutex>

namespace kalvor {

// Implemented by a running transfer. Wake MUST NOT block and is called from any thread, with the
// cancel's lock held; it only makes the transfer look at its cancel at once.
class ITransferWaker {
public:
  virtual void Wake() noexcept = 0;

protected:
  ~ITransferWaker() = default;
};

class TTransferCancel {
public:
  // Any thread, any time; returns at once. The transfer that runs, or the next one to start
  // before Reset, ends as cancelled.
  void Cancel() noexcept;
  bool IsCancelled() const noexcept { return fCancelled; }
  void Reset() noexcept { fCancelled = false; }

  // For the transfer, on its own thread: while attached, Cancel wakes AWaker.
  void Attach(ITransferWaker* AWaker) noexcept;
  void Detach() noexcept;

private:
  std::mutex fLock; // keeps a waker alive while Cancel calls it
  ITransferWaker* fWaker = nullptr;
  std::atomic<bool> fCancelled{false};
};

} // namespace kalvor
