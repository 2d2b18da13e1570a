/*
 * Initialises libcurl through call_once, so concurrent first callers wait until it is done.
 */
#include "CurlGlobal.h"

#include <curl/curl.h>

#include <mutex>

namespace kalvor {

void EnsureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

} // namespace kalvor
