/*
 * Adds the easy handle to the multi handle, then alternates between asking the stop, letting curl
 * move what it can, and sleeping until there is socket activity, a wake-up or a silence check due.
 * The way the loop ends shows in the outcome: a stop or a failed perform leaves both Finished and
 * Silent false.
 */
#include "TransferLoop.h"

#include <algorithm>

namespace kalvor {

namespace {
// The longest wait for socket activity; a wake-up ends it at once, this only bounds the checks
// of the silence limit.
constexpr std::chrono::milliseconds kPollInterval{1000};
} // namespace

TTransferOutcome DriveTransfer(CURLM* AMulti, CURL* AEasy, std::chrono::milliseconds ASilenceLimit,
                               const std::chrono::steady_clock::time_point& ALastActivity,
                               const std::function<bool()>& AStop) {
  TTransferOutcome outcome;
  if (curl_multi_add_handle(AMulti, AEasy) != CURLM_OK)
    return outcome;
  outcome.Started = true;
  while (!AStop()) {
    int running = 0;
    if (curl_multi_perform(AMulti, &running) != CURLM_OK)
      break;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(AMulti, &queued))
      if (message->msg == CURLMSG_DONE && message->easy_handle == AEasy) {
        outcome.Result = message->data.result;
        outcome.Finished = true;
      }
    if (outcome.Finished || !running)
      break;
    auto wait = kPollInterval;
    if (ASilenceLimit.count() > 0) {
      const auto left = ASilenceLimit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - ALastActivity);
      if (left.count() <= 0) {
        outcome.Silent = true;
        break;
      }
      // With a limit of 5000 ms and 4600 ms since the last activity, left is 400, so the poll
      // returns in time for the silence check instead of after a full second.
      wait = std::min(wait, left);
    }
    curl_multi_poll(AMulti, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }
  curl_multi_remove_handle(AMulti, AEasy);
  return outcome;
}

} // namespace kalvor
