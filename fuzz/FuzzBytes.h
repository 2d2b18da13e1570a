// How the fuzz targets turn input bytes into values: a cursor that hands out bytes, words,
// doubles and UTF-16 text and gives zeros and empty text once the input is used up, so that
// every input means something; and the two text forms a seed file can have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/Utf16.h"

namespace kalvor::fuzz {

// UTF-16 code units from byte pairs, low byte first; an odd last byte is a unit of its own.
// Every unit can be made this way, lone surrogates included.
inline std::u16string Utf16ByPairs(std::string_view ABytes) {
  std::u16string text;
  text.reserve(ABytes.size() / 2 + 1);
  for (size_t i = 0; i < ABytes.size(); i += 2) {
    const auto low = static_cast<unsigned char>(ABytes[i]);
    const auto high = i + 1 < ABytes.size() ? static_cast<unsigned char>(ABytes[i + 1]) : 0u;
    text.push_back(static_cast<char16_t>(low | high << 8));
  }
  return text;
}

// A seed is readable UTF-8 text, or UTF-16LE after a byte-order mark for the texts UTF-8
// cannot hold (lone surrogates).
inline std::u16string FuzzText(std::string_view ABytes) {
  if (ABytes.size() >= 2 && static_cast<unsigned char>(ABytes[0]) == 0xFF &&
      static_cast<unsigned char>(ABytes[1]) == 0xFE)
    return Utf16ByPairs(ABytes.substr(2));
  return Utf8ToUtf16(ABytes);
}

class TFuzzBytes {
public:
  TFuzzBytes(const uint8_t* AData, size_t ASize)
      : fBytes(reinterpret_cast<const char*>(AData), ASize) {}
  explicit TFuzzBytes(std::string_view ABytes) : fBytes(ABytes) {}

  bool Empty() const { return fBytes.empty(); }
  size_t Remaining() const { return fBytes.size(); }

  uint8_t Byte() {
    if (fBytes.empty())
      return 0;
    const auto value = static_cast<uint8_t>(fBytes[0]);
    fBytes.remove_prefix(1);
    return value;
  }
  uint16_t Word() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  // Eight bytes as they are: every bit pattern, NaNs, infinities and subnormals included.
  double Double() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
      bits |= uint64_t(Byte()) << (8 * i);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  std::string_view Bytes(size_t ACount) {
    const std::string_view taken = fBytes.substr(0, ACount);
    fBytes.remove_prefix(taken.size());
    return taken;
  }
  std::u16string Units(size_t ACount) { return Utf16ByPairs(Bytes(2 * ACount)); }
  std::string_view Rest() { return Bytes(fBytes.size()); }

private:
  std::string_view fBytes;
};

} // namespace kalvor::fuzz
