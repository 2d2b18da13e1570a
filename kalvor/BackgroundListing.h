// A model listing running on a worker thread with a request object of its own, so it never
// shares the engine's request with the host's calls. The worker only fills this record; the
// engine takes the answer over on the host's thread.
#pragma once

#include "net/RESTClient.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace kalvor {

struct TBackgroundListing {
  TRESTClient Client;
  TRESTResponse Response;
  TRESTRequest Request{Client, Response};

  std::mutex Lock;
  std::condition_variable FinishedSignal;
  bool Finished = false;  // guarded by Lock
  bool Succeeded = false; // guarded by Lock
  std::string Content;    // guarded by Lock

  // Runs on the worker thread.
  void Run();
};

} // namespace kalvor
