/*
 * Sends one listing request and hands its body from the worker to the host under a lock: Run
 * publishes, TakeAnswer polls and WaitUntilFinished blocks.
 */
#include "BackgroundListing.h"

namespace kalvor {

TBackgroundListing::TBackgroundListing(const TServerClientSettings& ASettings,
                                       TServerRequest ARequest)
    : fClient(ASettings), fRequest(std::move(ARequest)) {}

void TBackgroundListing::Run() noexcept {
  TServerResult result = fClient.Send(std::move(fRequest));
  // A failed listing hands over nothing.
  std::string content = result.Failure ? std::string() : std::move(result.Body);
  // Locked only once the request has ended, so a poll from the host never waits for the network.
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
  fFinishedSignal.wait(lock, [this] { return fFinished; });
}

} // namespace kalvor
