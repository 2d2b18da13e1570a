// Fuzz target: the percent escapes of a file address, decoded; and any text encoded the way a
// file address is, decoded back to itself.
#include "FuzzBytes.h"
#include "FuzzCheck.h"

#include "net/PercentDecode.h"

using namespace kalvor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::u16string text =
      fuzz::FuzzText(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  const std::u16string decoded = PercentDecode(text);
  FUZZ_CHECK(decoded.size() <= text.size());
  if (text.find(u'%') == std::u16string::npos)
    FUZZ_CHECK(decoded == text);
  // Every character that is not an escape comes through in order.
  std::u16string plain;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'%')
      i += 2;
    else
      plain += text[i];
  size_t at = 0;
  for (const char16_t c : plain) {
    at = decoded.find(c, at);
    FUZZ_CHECK(at != std::u16string::npos);
    ++at;
  }

  // Codes 1 to 255 escaped (upper or lower case as the input's bits say), the rest as it is.
  static constexpr char16_t kUpper[] = u"0123456789ABCDEF";
  static constexpr char16_t kLower[] = u"0123456789abcdef";
  std::u16string encoded;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 1 && c <= 255) {
      const char16_t* digits = i % 3 == 0 ? kLower : kUpper;
      encoded += u'%';
      encoded += digits[c >> 4];
      encoded += digits[c & 0xF];
    } else {
      encoded += c;
    }
  }
  FUZZ_CHECK(PercentDecode(encoded) == text);
  return 0;
}
