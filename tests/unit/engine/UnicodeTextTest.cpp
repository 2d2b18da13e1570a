// The committed Unicode table: letters of every kind and plane, and the simple lower-case
// mapping, the same in both builds whatever the system's locale says.
#include "engine/UnicodeText.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>

namespace kalvor {
namespace {

TEST(UnicodeText, LettersOfEveryKind) {
  struct TCase {
    char32_t Code;
    bool Letter;
  } cases[] = {
      {U'A', true},    {U'z', true},    {0x00E9, true},  {0x01C5, true},   // Lt
      {0x02B0, true},  {0x65E5, true},  {0x1D49C, true}, {0x20000, true},  // Lm, Lo, beyond
      {U'0', false},   {0x0661, false}, {0x20AC, false}, {0x1F600, false}, // digits, symbols
      {0x0300, false}, {0x00A0, false}, {0xD800, false}, {0x10FFFF, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.Code));
    EXPECT_EQ(IsLetter(c.Code), c.Letter);
  }
  EXPECT_TRUE(HasLetter(u"12 \U0001D49C"));
  EXPECT_FALSE(HasLetter(u"12 \U0001F600 \xD835")); // a lone surrogate is no letter
}

TEST(UnicodeText, LowerCaseKeepsTheLength) {
  struct TCase {
    std::u16string Text;
    std::u16string Lower;
  } cases[] = {
      {u"HAUS", u"haus"},
      {u"\u00C4RGER \u03A3", u"\u00E4rger \u03C3"},
      {u"\u0130", u"\u0130"}, // its lower case is two characters: left as it is
      {u"\U00010400x", u"\U00010428x"},
      {u"\xD801", u"\xD801"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Text));
    EXPECT_EQ(LowerCaseText(c.Text), c.Lower);
  }
}

} // namespace
} // namespace kalvor
