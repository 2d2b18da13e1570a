// Starting a program by name the way the desktop shell does, without waiting for it.
#pragma once

#include <string_view>

namespace kalvor {

// Asks the system to start AFile (resolved through the search path) with AParameters, hidden and
// detached from the caller. Returns at once; failures are not reported because nobody acts on them.
void LaunchDetached(std::u16string_view AFile, std::u16string_view AParameters);

} // namespace kalvor
