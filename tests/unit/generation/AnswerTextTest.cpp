// The cleaning of answer texts: a leading reasoning block goes, everything else stays.
#include "kalvor/AnswerText.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>

namespace kalvor {
namespace {

TEST(AnswerText, LeadingReasoningBlockIsDropped) {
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
      {u"<THINK>x</THINK>y", u"<THINK>x</THINK>y"},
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
