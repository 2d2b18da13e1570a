// The request body writer: structure, member order, number forms and string escaping.
#include "json/JsonBody.h"
#include "tests/support/JsonOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace kalvor {
namespace {

// The keys come in the order z, a, list, so a writer that sorted its members would fail here. No
// call in the test writes a comma or a colon: the writer has to place them itself, also after an
// empty object and an empty array.
TEST(JsonBody, StructureAndMemberOrder) {
  TJsonBody body;
  body.StartObject();
  body.Key("z");
  body.String(u"last first");
  body.Key("a");
  body.StartObject();
  body.EndObject();
  body.Key("list");
  body.StartArray();
  body.StartObject();
  body.Key("k");
  body.Bool(true);
  body.EndObject();
  body.StartArray();
  body.EndArray();
  body.Number(1);
  body.Bool(false);
  body.EndArray();
  body.EndObject();
  const std::string expected = R"({"z":"last first","a":{},"list":[{"k":true},[],1,false]})";
  EXPECT_EQ(body.Text(), expected);
  // Taking the text empties the body, so the check through Text() has to come first.
  EXPECT_EQ(body.TakeText(), expected);
  EXPECT_EQ(body.Text(), "");
  // The taken body starts a new document. If it still remembered an earlier element, a comma would
  // stand before this array.
  body.StartArray();
  body.EndArray();
  EXPECT_EQ(body.Text(), "[]");
}

// Doubles are written with as few digits as tell the meant value: 320.0 / 100 - 2 is
// 1.2000000000000002 as a double and comes out as 1.2. Fifteen digits are not enough at the top of
// the range, where 1.79769313486232e+308 would already read back as infinity, so the two largest
// magnitudes are expected with seventeen.
TEST(JsonBody, Numbers) {
  struct TCase {
    double Value;
    const char* Text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-2, "-2"},
      {40, "40"},
      {0.7, "0.7"},
      {70.0 / 100, "0.7"},
      {320.0 / 100 - 2, "1.2"},
      {132.0 / 100 - 2, "-0.68"},
      {0.1 + 0.2, "0.3"},
      {2.5, "2.5"},
      {1e-7, "1e-07"},
      {123456789012.5, "123456789012.5"},
      {8999999999999999.0, "8999999999999999"},
      {1e16, "1e+16"},
      // The ends of the range stay inside it.
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072e-308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TJsonBody body;
    body.Number(c.Value);
    EXPECT_EQ(body.Text(), c.Text);
    // Infinity and NaN have no form in JSON and are written as null, which strtod cannot read back
    // as a number.
    if (std::isfinite(c.Value)) {
      // What the server reads is a finite double within rounding of the value meant.
      const double readBack = std::strtod(body.Text().c_str(), nullptr);
      EXPECT_TRUE(std::isfinite(readBack));
      // The tolerance is relative, so for zero it is zero and the value read back must match
      // exactly.
      EXPECT_NEAR(readBack, c.Value, std::fabs(c.Value) * 1e-14);
    }
  }
}

// A count the server reads as an integer never gets a fraction or an exponent, whatever its size.
TEST(JsonBody, Integers) {
  struct TCase {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; a detour through double would end
    // in 992. The smallest int64_t has no positive counterpart, so it would break a writer that
    // negates first and prints the digits after.
    int64_t Value;
    const char* Text;
  } cases[] = {
      {0, "0"},
      {-1, "-1"},
      {16777216, "16777216"},
      {9007199254740993, "9007199254740993"},
      {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TJsonBody body;
    body.StartArray();
    body.Integer(c.Value);
    body.Integer(c.Value);
    body.EndArray();
    EXPECT_EQ(body.Text(), std::string("[") + c.Text + "," + c.Text + "]");
  }
}

TEST(JsonBody, StringEscapes) {
  struct TCase {
    std::u16string Text;
    const char* Json;
  } cases[] = {
      {u"", R"("")"},
      {u"plain /text~", R"("plain /text~")"},
      {u"\"\\", R"("\"\\")"},
      {u"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {u"\x01\x1F\x7F", "\"\\u0001\\u001F\x7F\""},
      {std::u16string(1, u'\0'), R"("\u0000")"},
      {u"\u00E4\u00FF\u0100\uFFFF", R"("\u00E4\u00FF\u0100\uFFFF")"},
      {u"\U0001F600", R"("\uD83D\uDE00")"},
      {std::u16string(1, char16_t(0xDC00)), R"("\uDC00")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Json);
    // Text already in the target must survive, since the function appends and does not assign.
    std::string out = "prefix:";
    AppendJsonString(out, c.Text);
    EXPECT_EQ(out, std::string("prefix:") + c.Json);
    TJsonBody body;
    body.StartArray();
    body.String(c.Text);
    body.String(c.Text);
    body.EndArray();
    EXPECT_EQ(body.Text(), std::string("[") + c.Json + "," + c.Json + "]");
  }
}

TEST(JsonBody, EveryPositionInABlockEscapesAlike) {
  // Each special unit at each offset of texts long enough for the block-wise path and its tail.
  const char16_t specials[] = {u'"',      u'\\',   u'\b',   u'\t',   u'\n',   u'\f',
                               u'\r',     u'\x01', u'\x1F', u'\x7F', u'\x80', u'\u00E4',
                               u'\u20AC', 0xD800,  0xFFFF,  u'\0',   u'~',    u' '};
  for (size_t length = 0; length <= 33; ++length)
    for (const char16_t special : specials)
      for (size_t at = 0; at < length; ++at) {
        std::u16string text(length, u'a');
        text[at] = special;
        // A second unit to escape goes near the end, so that one text can need escapes both in a
        // block and in the tail. With length 20 and at 4 it lands on index 15. The index never
        // falls below 1, as length is at least 10 and at % 9 at most 8. Where both positions
        // coincide, this unit replaces the special one.
        if (length > 9)
          text[length - 1 - at % 9] = u'\u00FC';
        SCOPED_TRACE(testing::Message()
                     << "length " << length << " unit " << int(special) << " at " << at);
        std::string out;
        AppendJsonString(out, text);
        // An assertion, not an expectation: a broken escape would otherwise be reported for
        // thousands of combinations.
        ASSERT_EQ(out, test::DocumentedJsonString(text));
      }
}

TEST(JsonBody, EveryMixOfPlainAndEscapedUnitsInABlock) {
  // Each of the 256 ways a block of eight can hold units to escape, with escapes of every length,
  // at every alignment to the blocks and with a tail after them.
  const char16_t escapes[] = {u'\u00E4', u'"', u'\n', u'\x01', u'\u4E16', u'\\', 0xD83D};
  for (size_t lead = 0; lead < 3; ++lead)
    for (unsigned mask = 0; mask < 256; ++mask) {
      std::u16string text(lead, u'x');
      // Bit i of the mask decides whether unit i needs an escape, and mask + i picks which one.
      // Mask 3 gives U+0001, U+4E16 and then the plain letters c to h.
      for (unsigned i = 0; i < 8; ++i)
        text += (mask >> i & 1) ? escapes[(mask + i) % std::size(escapes)] : char16_t(u'a' + i);
      text += u"tail";
      SCOPED_TRACE(testing::Message() << "lead " << lead << " mask " << mask);
      std::string out;
      AppendJsonString(out, text);
      ASSERT_EQ(out, test::DocumentedJsonString(text));
    }
}

TEST(JsonBody, ABorrowedStringIsWrittenAsAStringWouldBe) {
  // Both strings have to outlive the bodies and the parts, because a borrowed string is referred
  // to and not copied.
  const std::u16string first = u"Gr\u00FC\u00DFe \"quoted\"\r\n";
  const std::u16string second(100000, u'\u00E9');
  // Writes the same document either way. The empty string is borrowed in both runs, so borrowing
  // also happens in a body that otherwise copies.
  const auto write = [&](TJsonBody& ABody, bool ABorrow) {
    ABody.StartObject();
    ABody.Key("a");
    ABorrow ? ABody.BorrowedString(first) : ABody.String(first);
    ABody.Key("b");
    ABody.StartArray();
    ABorrow ? ABody.BorrowedString(second) : ABody.String(second);
    ABody.BorrowedString(u"");
    ABody.EndArray();
    ABody.Key("c");
    ABody.Bool(true);
    ABody.EndObject();
  };
  TJsonBody copied;
  write(copied, false);
  const std::string expected = copied.TakeText();

  TJsonBody borrowed;
  write(borrowed, true);
  EXPECT_EQ(borrowed.TakeText(), expected);
  EXPECT_EQ(borrowed.TakeText(), "");
  // The same body is filled again after TakeText, which shows that taking also drops what was
  // borrowed.
  write(borrowed, true);
  const std::vector<TJsonPart> parts = borrowed.TakeParts();
  // Three borrowed strings give three parts, each with the text written before its string, and the
  // fourth holds the closing text after the last one.
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].Written, R"({"a":)");
  EXPECT_EQ(parts[0].Borrowed.data(), first.data()); // borrowed, not copied
  EXPECT_FALSE(parts[3].HasBorrowed);
  EXPECT_EQ(JoinedJson(parts), expected);
}

// An unescaped quote would end the key after the a and break the object.
TEST(JsonBody, KeysAreEscapedToo) {
  TJsonBody body;
  body.StartObject();
  body.Key("a\"b");
  body.Bool(true);
  body.EndObject();
  EXPECT_EQ(body.Text(), R"({"a\"b":true})");
}

} // namespace
} // namespace kalvor
