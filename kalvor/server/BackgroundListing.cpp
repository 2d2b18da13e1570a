/*
 * Carries one listing from a worker thread to the host's thread. Run sends the request and
 * publishes the answer under the lock; the host polls with TakeAnswer or blocks in a wait first.
 * The request is moved out and the answer moved on, so an object serves one listing.
 */
#include "kalvor/server/BackgroundListing.h"

namespace kalvor {

TBackgroundListing::TBackgroundListing(const TServerClientSettings& ASettings,
                                       TServerRequest ARequest)
    : fClient(ASettings), fRequest(std::move(ARequest)) {}

void TBackgroundListing::Run() noexcept {
  // Sent before the lock is taken, so TakeAnswer never blocks for the length of the request.
  TServerResult result = fClient.Send(std::move(fRequest));
  // A failed listing hands over nothing.
  std::string content = result.Failure ? std::string() : std::move(result.Body);
  std::lock_guard<std::mutex> lock(fLock);
  fContent = std::move(content);
  fFinished = true;
  fFinishedSignal.notify_all();
}

bool TBackgroundListing::TakeAnswer(std::string& AContent) {
  std::lock_guard<std::mutex> lock(fLock);
  if (!fFinished)
    return false;
  AContent = std::move(fContent);
  return true;
}

void TBackgroundListing::WaitUntilFinished() {
  std::unique_lock<std::mutex> lock(fLock);
  // The predicate also covers a finish before the wait began, and spurious wake-ups.
  fFinishedSignal.wait(lock, [this] { return fFinished; });
}

bool TBackgroundListing::WaitUntilFinished(std::chrono::milliseconds ALimit,
                                           const std::atomic<bool>* AStop) {
  // The stop flag has no signal of its own: it is looked at in short steps.
  constexpr std::chrono::milliseconds kStep{10};
  const auto deadline = std::chrono::steady_clock::now() + ALimit;
  std::unique_lock<std::mutex> lock(fLock);
  while (!fFinished && !(AStop && AStop->load())) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      break;
    // The last step is cut to the time left: with 3 ms remaining it waits 3, not 10.
    fFinishedSignal.wait_for(lock,
                             std::min<std::chrono::steady_clock::duration>(kStep, deadline - now));
  }
  return fFinished;
}

} // namespace kalvor
