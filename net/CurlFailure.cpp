/*
 * Sorts curl's many result codes into the few kinds callers act on, and words the timeout of a
 * silent transfer. The two functions share no state; the second builds its failure from the limit
 * alone, without a CURLcode.
 */
#include "CurlFailure.h"

#include "platform/Utf16.h"

#include <string>

namespace kalvor {

TFailureKind CurlFailureKind(CURLcode AResult) {
  switch (AResult) {
  case CURLE_OK:
    return TFailureKind::None;
  case CURLE_COULDNT_CONNECT:
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
    return TFailureKind::Refused;
  case CURLE_OPERATION_TIMEDOUT:
    return TFailureKind::TimedOut;
  case CURLE_ABORTED_BY_CALLBACK:
    return TFailureKind::Cancelled;
  case CURLE_OUT_OF_MEMORY:
    return TFailureKind::OutOfMemory;
  case CURLE_FILESIZE_EXCEEDED:
    return TFailureKind::TooLarge;
  case CURLE_TOO_MANY_REDIRECTS:
    return TFailureKind::Redirect;
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CIPHER:
  case CURLE_SSL_ISSUER_ERROR:
  case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
  case CURLE_SSL_INVALIDCERTSTATUS:
  case CURLE_SSL_CRL_BADFILE:
  case CURLE_SSL_ENGINE_INITFAILED:
  case CURLE_SSL_ENGINE_NOTFOUND:
  case CURLE_SSL_ENGINE_SETFAILED:
  case CURLE_SSL_SHUTDOWN_FAILED:
    return TFailureKind::TLS;
  // Codes not listed above, such as CURLE_RECV_ERROR, end here, so a result code that is new to
  // this switch still counts as a failure.
  default:
    return TFailureKind::Transport;
  }
}

namespace {

std::u16string DurationText(std::chrono::milliseconds ALimit) {
  const long long ms = ALimit.count();
  // The largest unit that divides the limit exactly wins: 600000 gives "10 minutes", 90000 gives
  // "90 seconds", 1500 gives "1500 ms". Zero passes this first test and reads "0 minutes".
  if (ms % 60000 == 0)
    return Utf8ToUtf16(std::to_string(ms / 60000) + (ms == 60000 ? " minute" : " minutes"));
  if (ms % 1000 == 0)
    return Utf8ToUtf16(std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds"));
  return Utf8ToUtf16(std::to_string(ms) + " ms");
}

} // namespace

TFailure SilenceFailure(std::chrono::milliseconds ALimit, std::u16string_view AWhat) {
  return {TFailureKind::TimedOut, u"The server has sent nothing for " + DurationText(ALimit) +
                                      u"; the " + std::u16string(AWhat) + u" was stopped."};
}

} // namespace kalvor
