// Text facts the oracles of several targets share: what the lenient readers make of a lone
// surrogate, and what the body writer documents for every code unit.
#pragma once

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

// The quoted form JsonBody.h documents: \" \\ \b \t \n \f \r, \uXXXX (upper-case hex) for
// every other unit below 32 or from 128 up, lone surrogates included; the rest as it is.
inline std::string DocumentedJsonString(std::u16string_view AText) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char16_t c : AText) {
    switch (c) {
    case u'"':
      out += "\\\"";
      break;
    case u'\\':
      out += "\\\\";
      break;
    case u'\b':
      out += "\\b";
      break;
    case u'\t':
      out += "\\t";
      break;
    case u'\n':
      out += "\\n";
      break;
    case u'\f':
      out += "\\f";
      break;
    case u'\r':
      out += "\\r";
      break;
    default:
      if (c < 32 || c >= 128) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
          out += kHex[(c >> shift) & 0xF];
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  out += '"';
  return out;
}

} // namespace kalvor::fuzz
