// What a libcurl result means to a caller: the failure kind for each CURLcode, and the failure of
// a transfer that stayed silent, shared by the REST client and the HTTP wrapper so both report
// the same kind for the same cause.
#pragma once

#include "Failure.h"

#include <curl/curl.h>

#include <chrono>
#include <string_view>

namespace kalvor {

TFailureKind CurlFailureKind(CURLcode AResult);

// TimedOut: "The server has sent nothing for 10 minutes; the <AWhat> was stopped."
TFailure SilenceFailure(std::chrono::milliseconds ALimit, std::u16string_view AWhat);

} // namespace kalvor
