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
static_assert(kJsonEscapeSlack >= kFormSize);
// Room for the few closing characters that follow a large string, so they do not make the
// buffer grow to twice its size.
constexpr size_t kClosingSlack = 64;

// Vectors stay inside these functions: passing them by value would tie the code to an ABI that
// differs between targets with and without SIMD registers.
void LoadBlock(const char16_t* AUnits, TUnits& ABlock) {
  std::memcpy(&ABlock, AUnits, sizeof ABlock);
}

// The extra output bytes of each unit beyond one: 5 for \uXXXX, 1 for a two-character escape.
void ExtraLengths(const TUnits& AUnits, TUnits& AExtra) {
  const TUnits unicode = (TUnits)((AUnits >= 128) | (AUnits < 32));
  const TUnits shortControl =
      (TUnits)(((TUnits)(AUnits - 8) <= 2) | ((TUnits)(AUnits - 12) <= 1)); // \b \t \n, \f \r
  const TUnits quoteOrBackslash = (TUnits)((AUnits == '"') | (AUnits == '\\'));
  AExtra = (unicode & 5) - (shortControl & 4) + (quoteOrBackslash & 1);
}

void AddExtraLength(const char16_t* AUnits, TUnits& ASums) {
  TUnits units, extra;
  LoadBlock(AUnits, units);
  ExtraLengths(units, extra);
  ASums += extra;
}

size_t UnitLength(char16_t AUnit) {
  return AUnit >= 128 ? kUnicodeEscapeLength : kAscii.Length[AUnit];
}

} // namespace

size_t JsonEscapedLength(std::u16string_view AText) {
  const char16_t* p = AText.data();
  const char16_t* const end = p + AText.size();
  size_t length = AText.size(); // one byte each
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

namespace {

// Without a branch on the kind of unit: in text that mixes scripts the kind changes from unit to
// unit, and mispredicted branches would cost more than the work.
uint64_t UnitForm(char16_t AUnit) {
  const uint64_t unicode = kUnicodePrefix | uint64_t(kHex.Pair[AUnit >> 8]) << 16 |
                           uint64_t(kHex.Pair[AUnit & 0xFF]) << 32;
  return AUnit >= 128 ? unicode : kAscii.Form[AUnit & 127u];
}

char* WriteUnit(char* AOut, char16_t AUnit) {
  const uint64_t form = UnitForm(AUnit);
  std::memcpy(AOut, &form, kFormSize);
  return AOut + UnitLength(AUnit);
}

// Writes a block in which most units need an escape. The lengths come from vector registers, so
// each unit's place is a running sum of small numbers and the eight stores need not wait for
// table lookups; they go in order, each over the unused tail of the one before.
char* WriteDenseBlock(const char16_t* AUnits, const TUnits& AUnitsVector, char* AOut) {
  TUnits extra;
  ExtraLengths(AUnitsVector, extra);
  uint16_t lengths[kBlock];
  std::memcpy(lengths, &extra, sizeof lengths);
  char* out = AOut;
  for (size_t i = 0; i < kBlock; ++i) {
    const uint64_t form = UnitForm(AUnits[i]);
    std::memcpy(out, &form, kFormSize);
    out += 1 + lengths[i];
  }
  return out;
}

// Writes one block: all eight units as bytes when none needs an escape; when a few do (a Latin
// text with accents), the plain runs between them as bytes; else unit by unit.
char* WriteBlock(const char16_t* AUnits, char* AOut) {
  TUnits units;
  LoadBlock(AUnits, units);
  const TUnits escaped = (TUnits)((units >= 128) | (units < 32) | (units == '"') | (units == '\\'));
  const TNarrowUnits bytes = __builtin_convertvector(units, TNarrowUnits);
  const TNarrowUnits marks = __builtin_convertvector(escaped, TNarrowUnits);
  uint64_t plain, lanes;
  std::memcpy(&plain, &bytes, sizeof plain);
  std::memcpy(&lanes, &marks, sizeof lanes);
  std::memcpy(AOut, &plain, sizeof plain);
  if (lanes == 0)
    return AOut + kBlock;
  uint64_t escapes = lanes & 0x0101010101010101u; // one bit per unit to escape
  // The product sums the eight bytes into the top one; a target without a popcount
  // instruction would call a library function for it.
  if ((escapes * 0x0101010101010101u) >> 56 > 4)
    return WriteDenseBlock(AUnits, units, AOut);
  char* out = AOut;
  unsigned from = 0;
  for (; escapes; escapes &= escapes - 1) {
    const unsigned at = static_cast<unsigned>(__builtin_ctzll(escapes)) / 8;
    const uint64_t run = plain >> (8 * from);
    std::memcpy(out, &run, sizeof run);
    out += at - from;
    const uint64_t form = UnitForm(AUnits[at]);
    std::memcpy(out, &form, kFormSize);
    out += UnitLength(AUnits[at]);
    from = at + 1;
  }
  if (from < kBlock) {
    const uint64_t run = plain >> (8 * from);
    std::memcpy(out, &run, sizeof run);
    out += kBlock - from;
  }
  return out;
}

} // namespace

char* WriteJsonEscaped(char* AOut, std::u16string_view AText) {
  char* out = AOut;
  const char16_t* p = AText.data();
  const char16_t* const end = p + AText.size();
  for (; static_cast<size_t>(end - p) >= kBlock; p += kBlock)
    out = WriteBlock(p, out);
  for (; p < end; ++p)
    out = WriteUnit(out, *p);
  return out;
}

void AppendJsonString(std::string& AOut, std::u16string_view AText) {
  const size_t length = JsonEscapedLength(AText) + 2;
  const size_t at = AOut.size();
  if (AOut.capacity() < at + length + kJsonEscapeSlack)
    AOut.reserve(at + length + kJsonEscapeSlack + kClosingSlack);
  AOut.resize(at + length + kJsonEscapeSlack);
  char* out = &AOut[at];
  *out++ = '"';
  out = WriteJsonEscaped(out, AText);
  *out = '"';
  AOut.resize(at + length);
}

} // namespace kalvor
