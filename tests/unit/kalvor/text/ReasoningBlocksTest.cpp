// The cleaning of answer texts: a leading reasoning block goes, everything else stays.
#include "kalvor/text/ReasoningBlocks.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>

namespace kalvor {
namespace {

TEST(ReasoningBlocks, LeadingReasoningBlockIsDropped) {
  struct TCase {
    std::u16string Text;
    std::optional<std::u16string> Answer; // nullopt: nothing but reasoning
  } cases[] = {
      {u"<think>plan</think>Answer", u"Answer"},
      {u"<think>\nplan\n</think>\n\n  Answer  ", u"Answer  "},
      {u" \n<think>a</think> b", u"b"},
      {u"<think></think>", std::nullopt},
      {u"<think>plan</think> \n ", std::nullopt},
      {u"<think>a</think>b</think>c", u"b</think>c"},
      {u"<think>unclosed", std::nullopt},
      {u"Answer <think>x</think> more", u"Answer <think>x</think> more"},
      {u"<THINK>x</THINK>y", u"y"},
      {u"<Think>x</think >\ny", u"y"},
      {u"<think mode=\"deep\">x</think>y", u"y"},
      {u"<think>a</think>\n<think>b</think>\n  y", u"y"},
      {u"<think>a</think><think>b", std::nullopt},
      {u"plan from the prompt\n</think>\n\nAnswer", u"Answer"},
      {u"plan</think><think>more</think>Answer", u"Answer"},
      {u"plan only</think>  ", std::nullopt},
      {u"<thinking>kept</thinking>", u"<thinking>kept</thinking>"},
      {u"Use <think> and </think> around reasoning.",
       u"Use <think> and </think> around reasoning."},
      {u"Answer <THINK a=1>x</THINK> more", u"Answer <THINK a=1>x</THINK> more"},
      {u"<think", u"<think"},
      {u"a </thinker> b", u"a </thinker> b"},
      {u"  kept as is  ", u"  kept as is  "},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Text));
    EXPECT_EQ(ReplyWithoutReasoning(c.Text), c.Answer);
  }
}

} // namespace
} // namespace kalvor
