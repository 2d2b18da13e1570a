// The shared readers of outside text: the one integer reader and the visible cut of long texts.
#include "platform/AsciiCase.h"
#include "platform/ParseInt.h"
#include "platform/StatusLine.h"
#include "platform/TextReplace.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>

#include <limits>

namespace kalvor {
namespace {

// Calls small text functions directly and compares their results with tables of inputs: strict
// integer parsing, cutting, status lines, ASCII-only case mapping and replacement. The tests share
// no state and can run in any order. Many rows sit on a limit, such as the 64-bit extremes and the
// first value beyond them, because that is where a change in these functions would show first.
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
    // The same text goes through the UTF-8 overload, which must agree with the UTF-16 one in every
    // row, including the full-width digit that becomes three bytes here.
    EXPECT_EQ(ParseDecimal(Utf16ToUtf8(c.Text), c.Min, c.Max), c.Value);
  }
}

TEST(ParseInt, DigitsOfABase) {
  EXPECT_EQ(ParseDigits(u"ff", 16, 255), 255u);
  // The digits are valid in either case, but 255 is over the limit of 254, so the range check
  // refuses it.
  EXPECT_EQ(ParseDigits(u"FF", 16, 254), std::nullopt);
  EXPECT_EQ(ParseDigits(u"ff", 10, 1000), std::nullopt);
  EXPECT_EQ(ParseDigits(u"-1", 10, 1000), std::nullopt);
  EXPECT_EQ(ParseDigits(u"+1", 10, 1000), std::nullopt);
  EXPECT_EQ(ParseDigits(u"", 10, 1000), std::nullopt);
  // This is 2^64, one more than UINT64_MAX: the overflow must be noticed instead of wrapping round
  // to 0.
  EXPECT_EQ(ParseDigits(u"18446744073709551616", 10, UINT64_MAX), std::nullopt);
}

TEST(CutText, LongTextsAreCutVisiblyOnACharacterBoundary) {
  EXPECT_EQ(CutText(u"short", 5), u"short");
  // The limit counts the units kept from the text. The ellipsis comes on top, so a limit of 5
  // gives 6 units.
  EXPECT_EQ(CutText(u"longer", 5), u"longe\u2026");
  // A surrogate pair is never split: the cut comes before it.
  EXPECT_EQ(CutText(u"abcd\U0001F600", 5), u"abcd\u2026");
  // Three letters and the two units of the pair make exactly 5, so the pair fits and only the x is
  // cut.
  EXPECT_EQ(CutText(u"abc\U0001F600x", 5), u"abc\U0001F600\u2026");
  EXPECT_EQ(CutText(u"", 0), u"");
}

TEST(StatusLine, CodeAndReasonPhrase) {
  // Code and reason are read independently: "20x Odd" has no valid three-digit code and gives 0,
  // yet its reason is still "Odd".
  struct TCase {
    std::string_view Line;
    long Code;
    std::string_view Reason;
  } cases[] = {
      {"HTTP/1.1 404 Not Found", 404, "Not Found"},
      {"HTTP/1.1 407 Proxy Authentication Required", 407, "Proxy Authentication Required"},
      {"HTTP/2 200", 200, ""},
      {"HTTP/1.1 20x Odd", 0, "Odd"},
      {"HTTP/1.1 20", 0, ""},
      {"garbage", 0, ""},
      {"", 0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Line));
    EXPECT_EQ(StatusCodeOf(c.Line), c.Code);
    EXPECT_EQ(ReasonPhrase(c.Line), c.Reason);
  }
}

TEST(AsciiCase, OnlyAsciiLettersMap) {
  EXPECT_EQ(AsciiLowerText(std::string_view("Content-LENGTH: 5")), "content-length: 5");
  // The characters @, [, ` and { are the direct neighbours of A-Z and a-z, so a range that is off
  // by one would change them.
  EXPECT_EQ(AsciiLowerText(std::u16string_view(u"\u00C4Bc[@`{")), u"\u00C4bc[@`{");
  EXPECT_EQ(AsciiUpperText(u"phi3:Latest\u00E4"), u"PHI3:LATEST\u00E4");
  // Starts tells whether A begins with B, not the reverse: "http=host" starts with "HTTP", but
  // "ht" does not start with "http".
  struct TCase {
    std::u16string_view A, B;
    bool Same, Starts;
  } cases[] = {
      {u"HTTP", u"http", true, true},       {u"http=host", u"HTTP", false, true},
      {u"\u00C4", u"\u00E4", false, false}, {u"ht", u"http", false, false},
      {u"@", u"`", false, false},           {u"", u"", true, true},
  };
  for (const TCase& c : cases) {
    // Narrows each UTF-16 unit to a char, which can lose the non-ASCII ones; it only labels the
    // trace.
    SCOPED_TRACE(std::string(c.A.begin(), c.A.end()));
    EXPECT_EQ(SameTextAscii(c.A, c.B), c.Same);
    EXPECT_EQ(StartsWithAscii(c.A, c.B), c.Starts);
  }
  EXPECT_TRUE(StartsWithAscii(std::string_view("Location: /x"), std::string_view("location:")));
  EXPECT_FALSE(StartsWithAscii(std::string_view("Locatio"), std::string_view("location:")));
}

TEST(TextReplace, EveryOccurrenceOnceLeftToRight) {
  // Text already replaced is not searched again: "abab" with "ab" to "abab" ends at eight letters.
  // In "aaa" the first match takes two letters and leaves the last. An empty From changes nothing.
  struct TCase {
    std::u16string_view Text, From, To, Result;
  } cases[] = {
      {u"a;b;c", u";", u"\r", u"a\rb\rc"},
      {u"aaa", u"aa", u"b", u"ba"},
      {u"pw pw", u"pw", u"***", u"*** ***"},
      {u"x", u"", u"y", u"x"},
      {u"", u"a", u"b", u""},
      {u"abab", u"ab", u"abab", u"abababab"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
    EXPECT_EQ(ReplaceAll(c.Text, c.From, c.To), c.Result);
  }
}

} // namespace
} // namespace kalvor
