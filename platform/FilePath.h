// File names for the path part of file:/// addresses ("C:/My Dir/a.txt" on Windows,
// "tmp/a.txt" elsewhere, already percent-decoded). Names the file only; never opens or checks it.
#pragma once

#include <filesystem>
#include <string_view>

namespace kalvor {

// Windows: every "/" becomes "\" ("C:\My Dir\a.txt"). Elsewhere the address's third slash is
// the root of the name ("/tmp/a.txt").
std::filesystem::path FileNameFromAddressPath(std::u16string_view APath);

} // namespace kalvor
