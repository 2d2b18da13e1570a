// The committed Unicode table: letters of every kind and plane, the simple lower-case mapping,
// the digits of every script and the scripts of letters, the same in both builds whatever the
// system's locale says.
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

TEST(UnicodeText, DigitsOfEveryScriptByTheirValue) {
  struct TCase {
    char32_t Code;
    int Value;
  } cases[] = {
      {U'0', 0},    {U'9', 9},    {0x0660, 0},  {0x0664, 4},  // ASCII, Arabic-Indic
      {0x06F9, 9},  {0x0967, 1},  {0x0E52, 2},  {0xFF15, 5},  // Persian, Devanagari, Thai
      {0x1D7CE, 0}, {0x1D7FF, 9}, {0x1E950, 0},               // beyond the first plane
      {U'a', -1},   {0x00B2, -1}, {0x2167, -1}, {0x4E09, -1}, // ², Roman numeral, 三
      {0x065F, -1}, {0x066A, -1}, {U'/', -1},   {U':', -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.Code));
    EXPECT_EQ(DigitValue(c.Code), c.Value);
  }
}

TEST(UnicodeText, TheScriptOfALetter) {
  struct TCase {
    char32_t Code;
    TScript Script;
  } cases[] = {
      {U'a', TScript::Latin},        {0x00E9, TScript::Latin},    {0x0411, TScript::Cyrillic},
      {0x03A9, TScript::Greek},      {0x05D0, TScript::Hebrew},   {0x0645, TScript::Arabic},
      {0x0915, TScript::Devanagari}, {0x0E01, TScript::Thai},     {0xAC00, TScript::Hangul},
      {0x1100, TScript::Hangul},     {0x3042, TScript::Hiragana}, {0x30AB, TScript::Katakana},
      {0xFF76, TScript::Katakana},   {0x4E00, TScript::Han},      {0x20000, TScript::Han},
      {0x3005, TScript::Han},        {0x0531, TScript::Other},    {0x10D0, TScript::Other},
      {U'1', TScript::Other},        {0x0301, TScript::Other},    {0x3001, TScript::Other},
      {0x1F600, TScript::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.Code));
    EXPECT_EQ(ScriptOf(c.Code), c.Script);
  }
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
