// Hides a secret (a key, a password) in a text that is shown to someone: an error text, a line of
// output. Pure; knows nothing of where the secret came from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvor {

// The shortest run of a secret's characters that counts as showing it. A cut text, an escape or
// an echo of part of it can leave a piece of the secret: no piece this long may show.
inline constexpr size_t kMinShownSecretRun = 8;

// AText with every occurrence of ASecret, and every run of kMinShownSecretRun or more characters
// that stands in ASecret as it is, replaced by "***". Unchanged when ASecret is empty. Linear in
// the sizes of both.
std::u16string MaskSecret(std::u16string_view AText, std::u16string_view ASecret);
std::string MaskSecret(std::string_view AText, std::string_view ASecret);

} // namespace kalvor
