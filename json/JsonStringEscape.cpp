// AppendJsonString: the string escaping of request bodies. Bodies carry whole documents, so the
// escaping runs over text of many megabytes; it measures the exact output length first (one
// allocation, no doubling), then writes. Plain ASCII is handled eight code units at a time.
#include "JsonBody.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kalvor {

namespace {

// The writer stores the form of a code unit as one 64-bit word in memory order.
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the JSON string writer assumes a little-endian target"
#endif

// Eight code units; GCC turns the operations into SIMD instructions where the target has them
// and into plain integer code elsewhere.
typedef uint16_t TUnits __attribute__((vector_size(16)));
typedef uint8_t TNarrowUnits __attribute__((vector_size(8)));
constexpr size_t kBlock = 8;

constexpr char kDigits[] = "0123456789ABCDEF";

// Bytes in memory order packed into a little-endian word.
constexpr uint64_t Packed(const char* ABytes, int ACount) {
  uint64_t word = 0;
  for (int i = 0; i < ACount; ++i)
    word |= uint64_t(static_cast<unsigned char>(ABytes[i])) << (8 * i);
  return word;
}

// The written form of every code unit below 128 (the unit itself, a backslash escape or
// \u00XX) as a packed word, and its length.
struct TAsciiForms {
  uint64_t Form[128];
  unsigned char Length[128];
  constexpr TAsciiForms() : Form(), Length() {
    for (int c = 0; c < 128; ++c) {
      char letter = 0;
      switch (c) {
      case '\b':
        letter = 'b';
        break;
      case '\t':
        letter = 't';
        break;
      case '\n':
        letter = 'n';
        break;
      case '\f':
        letter = 'f';
        break;
      case '\r':
        letter = 'r';
        break;
      case '"':
      case '\\':
        letter = static_cast<char>(c);
        break;
      }
      if (letter) {
        const char escape[2] = {'\\', letter};
        Form[c] = Packed(escape, 2);
        Length[c] = 2;
      } else if (c < 32) {
        const char escape[6] = {'\\', 'u', '0', '0', kDigits[c >> 4], kDigits[c & 0xF]};
        Form[c] = Packed(escape, 6);
        Length[c] = 6;
      } else {
        const char plain[1] = {static_cast<char>(c)};
        Form[c] = Packed(plain, 1);
        Length[c] = 1;
      }
    }
  }
};
constexpr TAsciiForms kAscii;

// The two upper-case hexadecimal digits of every byte value, packed.
struct THexPairs {
  uint16_t Pair[256];
  constexpr THexPairs() : Pair() {
    for (int b = 0; b < 256; ++b) {
      const char digits[2] = {kDigits[b >> 4], kDigits[b & 0xF]};
      Pair[b] = static_cast<uint16_t>(Packed(digits, 2));
    }
  }
};
constexpr THexPairs kHex;

constexpr char kUnicodeLead[2] = {'\\', 'u'};
constexpr uint64_t kUnicodePrefix = Packed(kUnicodeLead, 2);
constexpr size_t kUnicodeEscapeLength = 6;
// Every unit is stored as 8 bytes, of which only its length counts.
constexpr size_t kFormSize = 8;
// Room for the few closing characters that follow a large string, so they do not make the
// buffer grow to twice its size.
constexpr size_t kClosingSlack = 64;

// Vectors stay inside these functions: passing them by value would tie the code to an ABI that
// differs between targets with and without SIMD registers.
void LoadBlock(const char16_t* AUnits, TUnits& ABlock) {
  std::memcpy(&ABlock, AUnits, sizeof ABlock);
}

bool AnyLane(const TUnits& AMask) {
  uint64_t halves[2];
  std::memcpy(halves, &AMask, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Adds the extra output bytes of each unit beyond one: 5 for \uXXXX, 1 for a two-character
// escape.
void AddExtraLength(const char16_t* AUnits, TUnits& ASums) {
  TUnits units;
  LoadBlock(AUnits, units);
  const TUnits unicode = (TUnits)((units >= 128) | (units < 32));
  const TUnits shortControl =
      (TUnits)(((TUnits)(units - 8) <= 2) | ((TUnits)(units - 12) <= 1)); // \b \t \n, \f \r
  const TUnits quoteOrBackslash = (TUnits)((units == '"') | (units == '\\'));
  ASums += (unicode & 5) - (shortControl & 4) + (quoteOrBackslash & 1);
}

// Writes the block as bytes when no unit of it needs an escape.
bool WritePlainBlock(const char16_t* AUnits, char* AOut) {
  TUnits units;
  LoadBlock(AUnits, units);
  if (AnyLane((TUnits)((units >= 128) | (units < 32) | (units == '"') | (units == '\\'))))
    return false;
  const TNarrowUnits bytes = __builtin_convertvector(units, TNarrowUnits);
  std::memcpy(AOut, &bytes, sizeof bytes);
  return true;
}

size_t UnitLength(char16_t AUnit) {
  return AUnit >= 128 ? kUnicodeEscapeLength : kAscii.Length[AUnit];
}

size_t EscapedLength(std::u16string_view AText) {
  const char16_t* p = AText.data();
  const char16_t* const end = p + AText.size();
  size_t length = AText.size() + 2; // one byte each, and the quotes
  // 16-bit lane sums hold at most 5 per block, so they are flushed before they could overflow.
  constexpr size_t kBlocksPerSum = 8192;
  while (static_cast<size_t>(end - p) >= kBlock) {
    TUnits sums = {};
    const size_t blocks = std::min(static_cast<size_t>(end - p) / kBlock, kBlocksPerSum);
    for (size_t i = 0; i < blocks; ++i, p += kBlock)
      AddExtraLength(p, sums);
    uint16_t lanes[kBlock];
    std::memcpy(lanes, &sums, sizeof lanes);
    for (const uint16_t lane : lanes)
      length += lane;
  }
  for (; p < end; ++p)
    length += UnitLength(*p) - 1;
  return length;
}

// Without a branch on the kind of unit: in text that mixes scripts the kind changes from unit to
// unit, and mispredicted branches would cost more than the work.
char* WriteUnit(char* AOut, char16_t AUnit) {
  const bool wide = AUnit >= 128;
  const unsigned ascii = AUnit & 127u;
  const uint64_t unicode = kUnicodePrefix | uint64_t(kHex.Pair[AUnit >> 8]) << 16 |
                           uint64_t(kHex.Pair[AUnit & 0xFF]) << 32;
  const uint64_t form = wide ? unicode : kAscii.Form[ascii];
  const size_t length = wide ? kUnicodeEscapeLength : kAscii.Length[ascii];
  std::memcpy(AOut, &form, kFormSize);
  return AOut + length;
}

} // namespace

void AppendJsonString(std::string& AOut, std::u16string_view AText) {
  const size_t length = EscapedLength(AText);
  const size_t at = AOut.size();
  if (AOut.capacity() < at + length + kFormSize)
    AOut.reserve(at + length + kFormSize + kClosingSlack);
  AOut.resize(at + length + kFormSize);
  char* out = &AOut[at];
  *out++ = '"';
  const char16_t* p = AText.data();
  const char16_t* const end = p + AText.size();
  for (; static_cast<size_t>(end - p) >= kBlock; p += kBlock) {
    if (WritePlainBlock(p, out)) {
      out += kBlock;
    } else {
      for (size_t i = 0; i < kBlock; ++i)
        out = WriteUnit(out, p[i]);
    }
  }
  for (; p < end; ++p)
    out = WriteUnit(out, *p);
  *out = '"';
  AOut.resize(at + length);
}

} // namespace kalvor
