// The shared readers of outside text: the one integer reader and the visible cut of long texts.
#include "platform/ParseInt.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>

#include <limits>

namespace kalvor {
namespace {

TEST(ParseInt, DecimalWithinItsRange) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct TCase {
    std::u16string Text;
    int64_t Min, Max;
    std::optional<int64_t> Value;
  } cases[] = {
      {u"0", 0, 10, 0},
      {u"+7", 0, 10, 7},
      {u"-7", -10, 10, -7},
      {u"10", 0, 10, 10},
      {u"11", 0, 10, std::nullopt},
      {u"-1", 0, 10, std::nullopt},
      {u"9223372036854775807", kMin, kMax, kMax},
      {u"-9223372036854775808", kMin, kMax, kMin},
      {u"9223372036854775808", kMin, kMax, std::nullopt},
      {u"", 0, 10, std::nullopt},
      {u"+", 0, 10, std::nullopt},
      {u"+-1", -10, 10, std::nullopt},
      {u" 1", 0, 10, std::nullopt},
      {u"1 ", 0, 10, std::nullopt},
      {u"1.0", 0, 10, std::nullopt},
      {u"\uFF11", 0, 10, std::nullopt}, // a full-width digit is no digit here
      {std::u16string(100, u'0') + u"1", 0, 10, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Text));
    EXPECT_EQ(ParseDecimal(c.Text, c.Min, c.Max), c.Value);
    EXPECT_EQ(ParseDecimal(Utf16ToUtf8(c.Text), c.Min, c.Max), c.Value);
  }
}

TEST(ParseInt, DigitsOfABase) {
  EXPECT_EQ(ParseDigits(u"ff", 16, 255), 255u);
  EXPECT_EQ(ParseDigits(u"FF", 16, 254), std::nullopt);
  EXPECT_EQ(ParseDigits(u"ff", 10, 1000), std::nullopt);
  EXPECT_EQ(ParseDigits(u"-1", 10, 1000), std::nullopt);
  EXPECT_EQ(ParseDigits(u"+1", 10, 1000), std::nullopt);
  EXPECT_EQ(ParseDigits(u"", 10, 1000), std::nullopt);
  EXPECT_EQ(ParseDigits(u"18446744073709551616", 10, UINT64_MAX), std::nullopt);
}

TEST(CutText, LongTextsAreCutVisiblyOnACharacterBoundary) {
  EXPECT_EQ(CutText(u"short", 5), u"short");
  EXPECT_EQ(CutText(u"longer", 5), u"longe\u2026");
  // A surrogate pair is never split: the cut comes before it.
  EXPECT_EQ(CutText(u"abcd\U0001F600", 5), u"abcd\u2026");
  EXPECT_EQ(CutText(u"abc\U0001F600x", 5), u"abc\U0001F600\u2026");
  EXPECT_EQ(CutText(u"", 0), u"");
}

} // namespace
} // namespace kalvor
