// GET of "file:///" addresses: the named local file copied into a stream in 1 MiB blocks.
// Blocking, no callbacks, no network; failures come back as text, never as exceptions.
// No export reaches this unit: only THTTPWrapper::Get of a "file:///" address uses it, and the
// engine never calls Get (hence net/unreached/). Kept as part of the wrapper's contract.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace kalvor {

// True when AURL begins with "file:///", ASCII letters compared without regard to case.
bool IsFileAddress(std::u16string_view AURL);

// Appends the whole file named by the file address AURL to AStream at its current position.
// False, with the reason in AError, when the file cannot be opened or read or the stream fails;
// AStream may then hold part of the file.
bool CopyFileAddressToStream(std::u16string_view AURL, std::ostream& AStream,
                             std::u16string& AError);

} // namespace kalvor
