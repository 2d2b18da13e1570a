/*
 * Finds the reasoning block by position and cuts it off in place, ending it at the first closing
 * tag.
 */
#include "AnswerText.h"

namespace kalvor {

namespace {
constexpr std::u16string_view kOpen = u"<think>";
constexpr std::u16string_view kClose = u"</think>";
} // namespace

std::optional<std::u16string> ReplyWithoutReasoning(std::u16string AText) {
  size_t start = 0;
  while (start < AText.size() && AText[start] <= 32)
    ++start;
  // For an empty or all-blank text start equals the size, which compare accepts; nothing matches
  // and the text returns untrimmed.
  if (AText.compare(start, kOpen.size(), kOpen) != 0)
    return AText;
  const size_t close = AText.find(kClose, start + kOpen.size());
  // An unclosed block is an answer cut off inside the reasoning.
  if (close == std::u16string::npos)
    return std::nullopt;
  size_t answer = close + kClose.size();
  while (answer < AText.size() && AText[answer] <= 32)
    ++answer;
  if (answer == AText.size())
    return std::nullopt;
  AText.erase(0, answer);
  return AText;
}

} // namespace kalvor
