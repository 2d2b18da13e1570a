// The matcher that finds every glossary term in one pass, and the glossary filter built on it:
// terms that overlap, nest or share a suffix are all found; a stop ends the pass.
#include "kalvor/text/translation/TermMatcher.h"
#include "kalvor/text/translation/GlossaryFilter.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace kalvor {
namespace {

TEST(TermMatcherTest, FindsEveryTermThatOccurs) {
  struct TCase {
    const char16_t* Text;
    std::vector<std::u16string_view> Terms;
    std::vector<bool> Found;
  } cases[] = {
      {u"ushers", {u"he", u"she", u"his", u"hers"}, {true, true, false, true}},
      {u"abcd", {u"bc", u"abcd", u"cd", u"abce", u"d"}, {true, true, true, false, true}},
      // A term found only through the fail chain of a longer one that breaks off.
      {u"aaab", {u"aab", u"aaaa", u"ab"}, {true, false, true}},
      {u"", {u"a"}, {false}},
      {u"abc", {u"", u"abc"}, {false, true}},
      {u"x", {}, {}},
      {u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8",
       {u"\u672C\u8A9E", u"\u30C6\u30AD", u"\u8A9E\u672C"},
       {true, true, false}},
      // The same term twice: both entries are found.
      {u"glossary", {u"loss", u"loss", u"gloss"}, {true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Text));
    const TTermMatcher matcher(c.Terms);
    EXPECT_EQ(matcher.Find(c.Text), std::optional<std::vector<bool>>(c.Found));
  }
}

TEST(TermMatcherTest, AStopEndsThePass) {
  const TTermMatcher matcher({u"needle"});
  const std::u16string text(1 << 20, u'h');
  std::atomic<bool> stop{true};
  EXPECT_EQ(matcher.Find(text, &stop), std::nullopt);
  stop = false;
  EXPECT_EQ(matcher.Find(text, &stop), std::optional<std::vector<bool>>(std::vector<bool>{false}));
}

// A glossary past the size that goes whole, cut to a segment: each kept entry's term occurs in
// it, without regard to case, in the glossary's order; a cancel leaves nothing to send.
TEST(TermMatcherTest, TheGlossaryIsCutToTheSegmentAndACancelStopsIt) {
  std::u16string glossary;
  for (size_t i = 0; i < kWholeGlossaryEntries + 10; ++i)
    glossary += u"filler" + std::u16string(i + 1, u'q') + u"=x;";
  glossary += u"Stra\u00DFe=street;Haus,house;STRASSE=street 2;hausmeister=caretaker";
  const std::u16string segment = u"Das HAUSMEISTERhaus an der stra\u00DFe";
  EXPECT_EQ(GlossaryForSegment(glossary, segment),
            u"Stra\u00DFe=street;Haus,house;hausmeister=caretaker");
  const std::atomic<bool> stop{true};
  EXPECT_EQ(GlossaryForSegment(glossary, segment, &stop), u"");
}

} // namespace
} // namespace kalvor
