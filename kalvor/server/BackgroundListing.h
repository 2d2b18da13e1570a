// A model listing running on a worker thread with a client of its own, so it never shares the
// engine's client with the host's calls. The worker only fills this record; the catalogue takes
// the answer in on the host's thread. Shared by the two through a shared_ptr, so either may be
// gone first.
#pragma once

#include "kalvor/server/ServerClient.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace kalvor {

struct TBackgroundListing {
  // A client set up as ASettings say, to send ARequest; nothing of the engine is referenced.
  TBackgroundListing(const TServerClientSettings& ASettings, TServerRequest ARequest);

  // Runs on the worker thread.
  void Run() noexcept;
  // On the host's thread: false while the listing runs; else true, with the answer (empty after a
  // failure) moved into AContent.
  bool TakeAnswer(std::string& AContent);
  void WaitUntilFinished();
  // At most ALimit, and no longer than AStop stays clear (looked at every few milliseconds);
  // true when the listing has finished.
  bool WaitUntilFinished(std::chrono::milliseconds ALimit, const std::atomic<bool>* AStop);

private:
  TServerClient fClient;
  TServerRequest fRequest;

  std::mutex fLock;
  std::condition_variable fFinishedSignal;
  bool fFinished = false; // guarded by fLock
  std::string fContent;   // guarded by fLock
};

} // namespace kalvor
