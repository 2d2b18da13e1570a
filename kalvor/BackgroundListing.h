// A model listing running on a worker thread with a client and request of its own, so it never
// shares the engine's request with the host's calls. The worker only fills this record; the
// catalogue takes the answer in on the host's thread. Shared by the two through a shared_ptr, so
// either may be gone first.
#pragma once

#include "net/RESTClient.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace kalvor {

struct TBackgroundListing {
  // A copy of AClient's settings without its error events, and of ATemplate's headers and
  // connect time-out; the answer may stay silent for ASilenceLimit. Nothing of the engine is
  // referenced afterwards.
  TBackgroundListing(const TRESTClient& AClient, const TRESTRequest& ATemplate,
                     std::chrono::milliseconds ASilenceLimit);

  // Runs on the worker thread.
  void Run() noexcept;
  // On the host's thread: false while the listing runs; else true, with the answer (empty after a
  // failure) moved into AContent.
  bool TakeAnswer(std::string& AContent);
  void WaitUntilFinished();

private:
  TRESTClient fClient;
  TRESTResponse fResponse;
  TRESTRequest fRequest{fClient, fResponse};

  std::mutex fLock;
  std::condition_variable fFinishedSignal;
  bool fFinished = false; // guarded by fLock
  std::string fContent;   // guarded by fLock
};

} // namespace kalvor
