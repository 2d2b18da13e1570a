// The system's own text for a Windows error code, for the messages of the host tools.
#pragma once

#include <windows.h>

#include <string>

namespace kalvor {

// FormatMessage's text for AError as UTF-8, without its trailing line break and full stop; empty
// when the system has none.
std::string SystemMessage(DWORD AError);

} // namespace kalvor
