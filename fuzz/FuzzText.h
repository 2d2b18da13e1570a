// Text facts the oracles of several targets share: what the lenient readers make of a lone
// surrogate; what the body writer documents for every code unit is in tests/support.
#pragma once

#include "tests/support/JsonOracle.h"

#include <string>
#include <string_view>

namespace kalvor::fuzz {

// AText with every surrogate that has no partner replaced by U+FFFD: what a string written by
// the body writer reads back as through the answer readers.
inline std::u16string WithoutLoneSurrogates(std::u16string_view AText) {
  std::u16string out(AText);
  for (size_t i = 0; i < out.size(); ++i) {
    const char16_t c = out[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 &&
        out[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF)
      out[i] = 0xFFFD;
  }
  return out;
}

} // namespace kalvor::fuzz
