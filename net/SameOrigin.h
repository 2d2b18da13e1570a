// Whether a redirect's target stays on the server that was asked: the same scheme, host and
// port, read with libcurl's URL parser. Pure: sends nothing and follows nothing.
#pragma once

#include <string>

namespace kalvor {

// Resolves ALocation against ABase into ATarget; true when both have the same scheme, host and
// port. A location that cannot be read counts as another address.
bool SameOrigin(const char* ABase, const std::string& ALocation, std::string& ATarget);

} // namespace kalvor
