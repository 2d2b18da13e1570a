// What a libcurl result means to a caller: the failure kind for each CURLcode, shared by the REST
// client and the HTTP wrapper so both report the same kind for the same cause.
#pragma once

#include "Failure.h"

#include <curl/curl.h>

namespace kalvor {

TFailureKind CurlFailureKind(CURLcode AResult);

} // namespace kalvor
