// The tag the server gives a model named without one ("phi3" is "phi3:latest"), defined once for
// the catalogue's rules, the context questions and kalvor-host's name matching.
#pragma once

#include <string_view>

namespace kalvor {

inline constexpr std::u16string_view kLatestTag = u":latest";
inline constexpr std::string_view kLatestTagUtf8 = ":latest";

} // namespace kalvor
