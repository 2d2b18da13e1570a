// Small text helpers that many tests need: UTF-8 and UTF-16 for messages and expectations, and
// the JSON and base64 forms in which test-server scripts carry exact bytes. For tests only.
#pragma once

#include "platform/Utf16.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvor::test {

inline std::u16string Wide(std::string_view AText) {
  return Utf8ToUtf16(AText);
}

inline std::string Narrow(std::u16string_view AText) {
  return Utf16ToUtf8(AText);
}

// A string the library handed back; null reads as empty.
inline std::string Narrow(const char16_t* AText) {
  return AText ? Utf16ToUtf8(AText) : std::string();
}

// AText as a JSON string literal, quotes included.
inline std::string JsonText(std::string_view AText) {
  std::string out = "\"";
  for (const char c : AText) {
    if (c == '"' || c == '\\')
      out += '\\';
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out + "\"";
}

inline std::string Base64(std::string_view ABytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < ABytes.size(); i += 3) {
    const size_t n = ABytes.size() - i < 3 ? ABytes.size() - i : 3;
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k)
      group = group << 8 | (k < n ? static_cast<unsigned char>(ABytes[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k)
      out += k <= n ? kDigits[group >> (18 - 6 * k) & 63] : '=';
  }
  return out;
}

} // namespace kalvor::test
