// The one loop that drives a transfer on curl's multi interface, for the REST request and the
// download wrapper alike: it ends when the transfer ends, when the caller's stop says so, or
// when nothing has moved for the silence limit. A curl_multi_wakeup from another thread wakes
// its wait at once, so a stop takes effect whether or not bytes arrive.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>

namespace kalvor {

struct TTransferOutcome {
  bool Started = false;  // the handle could be added to the multi handle
  bool Finished = false; // curl ended the transfer; Result says how
  CURLcode Result = CURLE_OK;
  bool Silent = false; // nothing moved for the silence limit
};

// Runs on the calling thread and blocks. AEasy is added to AMulti and removed again before it
// returns. ALastActivity is the time bytes last moved, kept up to date by the transfer's own
// callbacks; a limit of 0 means none. AStop is asked between waits.
TTransferOutcome DriveTransfer(CURLM* AMulti, CURL* AEasy, std::chrono::milliseconds ASilenceLimit,
                               const std::chrono::steady_clock::time_point& ALastActivity,
                               const std::function<bool()>& AStop);

} // namespace kalvor
