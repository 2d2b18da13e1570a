#include "CurlFailure.h"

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
  default:
    return TFailureKind::Transport;
  }
}

} // namespace kalvor
