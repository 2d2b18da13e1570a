// The text rules of the translation checks: which placeholder starts where (the longer form
// winning), how a number is read across locales and scripts, and which targets have a script.
#include "kalvor/text/translation/TranslationPlaceholders.h"
#include "engine/UnicodeText.h"
#include "kalvor/text/translation/TranslationChecks.h"
#include "kalvor/text/translation/TranslationNumbers.h"
#include "kalvor/text/translation/TranslationScript.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>

namespace kalvor {
namespace {

TEST(TranslationPlaceholders, TheFormsAndWhatIsText) {
  struct TCase {
    std::u16string Text; // the match is looked for at its start
    size_t Length;       // 0: none
    bool Placeholder;
  } cases[] = {
      {u"%s", 2, true},
      {u"%d items", 2, true},
      {u"%1$s", 4, true},
      {u"%2$-8.3lf", 9, true},
      {u"%-+0#10d", 8, true},
      {u"%.2f", 4, true},
      {u"%lld", 4, true},
      {u"%zu", 3, true},
      {u"%hx", 3, true},
      {u"%p", 2, true},
      {u"%(name)s", 8, true},
      {u"%(a.b_c)d", 9, true},
      {u"%(x)f", 5, true},
      {u"%1", 2, true},
      {u"%12", 3, true},
      {u"%123", 3, true},
      {u"%1s", 3, true},
      {u"%12d", 4, true},
      {u"{0}", 3, true},
      {u"{12}", 4, true},
      {u"{0:N2}", 6, true},
      {u"{0,-10}", 7, true},
      {u"{0,5:C}", 7, true},
      {u"{name}", 6, true},
      {u"{_n.x2}", 7, true},
      {u"{\u540D\u524D}", 4, true},
      {u"{{name}}", 8, true},
      {u"${HOME}", 7, true},
      // Text.
      {u"%%", 2, false},
      {u"%% d", 2, false},
      {u"% d", 0, false},
      {u"%", 0, false},
      {u"%w", 0, false},
      {u"%l", 0, false},
      {u"%1$", 2, true},
      {u"%(name)x", 0, false},
      {u"%()s", 0, false},
      {u"{}", 0, false},
      {u"{ 0}", 0, false},
      {u"{0", 0, false},
      {u"{1name}", 0, false},
      {u"{0,}", 0, false},
      {u"{0:{x}}", 0, false},
      {u"{a b}", 0, false},
      {u"$HOME", 0, false},
      {u"${}", 0, false},
      {u"{{name}", 0, false},
      {u"x%s", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Text));
    const TPlaceholderMatch match = MatchPlaceholder(c.Text, 0);
    EXPECT_EQ(match.Length, c.Length);
    EXPECT_EQ(match.IsPlaceholder, c.Placeholder);
  }
}

TEST(TranslationPlaceholders, AnOpenBraceLooksOnlyABoundedWayAhead) {
  const std::u16string name(300, u'n');
  EXPECT_EQ(MatchPlaceholder(u"{" + name + u"}", 0).Length, 0u);
  EXPECT_EQ(MatchPlaceholder(u"{" + name.substr(0, 200) + u"}", 0).Length, 202u);
  EXPECT_EQ(MatchPlaceholder(u"{0:" + name + u"}", 0).Length, 0u);
}

TEST(TranslationNumbers, SeparatorsOfEveryLocaleAndDigitsOfEveryScript) {
  struct TCase {
    std::u16string Text;
    std::string Digits;
    size_t Length;
  } cases[] = {
      {u"42", "42", 2},
      {u"1,000.50", "100050", 8},
      {u"1.000,50", "100050", 8},
      {u"1 000,50", "100050", 8},
      {u"1\u00A0000", "1000", 5},
      {u"1\u202F000\u202F000", "1000000", 9},
      {u"1\u2009000", "1000", 5},
      {u"1'000", "1000", 5},
      {u"1\u2019000", "1000", 5},
      {u"1,5", "15", 3},
      {u"1,0000", "10000", 6}, // a "," between digits always belongs to the number
      {u"42 8", "42", 2},      // a blank only before a group of three
      {u"1 0000", "1", 1},     // ... and no more
      {u"1 00", "1", 1},
      {u"1'00'000", "1", 1},
      {u"3.", "3", 1},
      {u"3. Mai", "3", 1},
      {u"7,-", "7", 1},
      {u"\u0664\u0662", "42", 2},
      {u"\u0661\u066C\u0660\u0660\u0660", "1", 1}, // the Arabic thousands sign is not read
      {u"\u0967\u096B", "15", 2},
      {u"\U0001D7CF\U0001D7D0", "12", 4},
      {u"x1", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Text));
    std::string digits = "stale";
    EXPECT_EQ(ReadNumber(c.Text, 0, digits), c.Length);
    EXPECT_EQ(digits, c.Digits);
  }
}

TEST(TranslationNumbers, EveryDigitIsFoundFarIntoALongText) {
  // Far past the first letter, where the scan passes through text in blocks (typographic quotes
  // and CJK among it), a digit of any script must still be found and missed in the answer.
  std::u16string words;
  while (words.size() < 200)
    words += u"word \u2019\u4E16\uAC00 ";
  const std::u16string answer = words + u" end";
  std::vector<std::u16string> digits;
  for (char32_t code = 0x80; code < 0xD800; ++code)
    if (DigitValue(code) >= 0)
      digits.push_back(std::u16string(1, static_cast<char16_t>(code)));
  for (char32_t code = 0xE000; code < 0x10000; ++code)
    if (DigitValue(code) >= 0)
      digits.push_back(std::u16string(1, static_cast<char16_t>(code)));
  digits.push_back(u"\U0001D7CF"); // beyond the plane, as a surrogate pair
  digits.push_back(u"7");
  ASSERT_GT(digits.size(), 300u);
  for (const std::u16string& digit : digits) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << int(digit[0]));
    const TTranslationChecks checks(words + digit + u" end", {}, u"EN", u"English");
    const std::vector<TTranslationProblem> problems = checks.Problems(answer);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].Kind, TTranslationProblem::TKind::LostNumber);
  }
}

TEST(TranslationScript, TargetsWrittenInOneScriptOtherThanLatin) {
  const uint32_t han = ScriptBit(TScript::Han);
  struct TCase {
    const char16_t* Code;
    uint32_t Scripts;
  } cases[] = {
      {u"ZH", han},
      {u"zh-TW", han},
      {u"JA", han | ScriptBit(TScript::Hiragana) | ScriptBit(TScript::Katakana)},
      {u"ja_JP", han | ScriptBit(TScript::Hiragana) | ScriptBit(TScript::Katakana)},
      {u"KO", ScriptBit(TScript::Hangul) | han},
      {u"RU", ScriptBit(TScript::Cyrillic)},
      {u"uk", ScriptBit(TScript::Cyrillic)},
      {u"BG", ScriptBit(TScript::Cyrillic)},
      {u"BE", ScriptBit(TScript::Cyrillic)},
      {u"MK", ScriptBit(TScript::Cyrillic)},
      {u"EL", ScriptBit(TScript::Greek)},
      {u"AR", ScriptBit(TScript::Arabic)},
      {u"HE", ScriptBit(TScript::Hebrew)},
      {u"HI", ScriptBit(TScript::Devanagari)},
      {u"TH", ScriptBit(TScript::Thai)},
      {u"SR", 0},
      {u"sr-Cyrl", 0},
      {u"GRC", 0},
      {u"COP", 0},
      {u"GOT", 0},
      {u"SYR", 0},
      {u"ARAM", 0},
      {u"DE", 0},
      {u"", 0},
      {u"RUS", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Code));
    EXPECT_EQ(TargetScripts(c.Code), c.Scripts);
  }
}

// The scan skips plain text in blocks: an item is found wherever it stands in a long text, and a
// long text without letters before its end still counts its last letter.
TEST(TranslationChecks, ItemsAreFoundWhereverTheyStandInALongText) {
  const std::u16string items[] = {u"%s",           u"{0}",        u"${HOME}", u"42",
                                  u"\u0664\u0662", u"\U0001D7CF", u"1 000"};
  for (const std::u16string& item : items) {
    for (size_t offset : {0, 1, 30, 31, 32, 33, 63, 64, 65, 1000, 1023}) {
      SCOPED_TRACE(Utf16ToUtf8(item) + " at " + std::to_string(offset));
      std::u16string segment = u"Hello " + std::u16string(offset, u'a') + u" ";
      segment += item + u" " + std::u16string(100, u'b');
      const TTranslationChecks checks(segment, {}, u"DE", u"German");
      EXPECT_TRUE(checks.Problems(segment).empty());
      const std::vector<TTranslationProblem> problems =
          checks.Problems(u"Hallo " + std::u16string(offset + 100, u'c'));
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_EQ(problems[0].Text, item);
    }
  }
  for (size_t length : {1, 31, 32, 33, 64, 1000}) {
    SCOPED_TRACE(length);
    const std::u16string letterAtTheEnd = std::u16string(length, u' ') + u"\u4E16";
    const TTranslationChecks checks(u"Hello", {}, u"JA", u"Japanese");
    EXPECT_TRUE(checks.Problems(letterAtTheEnd).empty());
    EXPECT_EQ(checks.Problems(std::u16string(length, u' ') + u"x").size(), 1u);
    EXPECT_EQ(checks.Problems(std::u16string(length, u' ')).size(), 1u);
  }
}

} // namespace
} // namespace kalvor
