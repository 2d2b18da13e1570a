#include "kalvor/text/ReasoningBlocks.h"
#include "platform/AsciiCase.h"

#include <string_view>

namespace kalvor {

namespace {

constexpr std::u16string_view kOpen = u"<think";
constexpr std::u16string_view kClose = u"</think";

bool IsSpace(char16_t AChar) {
  return AChar <= 32;
}

size_t SkipSpace(std::u16string_view AText, size_t AAt) {
  while (AAt < AText.size() && IsSpace(AText[AAt]))
    ++AAt;
  return AAt;
}

// The end of a tag whose name ends at ANameEnd: ">" at once, or white space and attributes up to
// ">". npos when the name goes on ("<thinking>") or the tag never closes.
size_t TagEnd(std::u16string_view ALower, size_t ANameEnd, bool AAttributes) {
  if (ANameEnd < ALower.size() && ALower[ANameEnd] == u'>')
    return ANameEnd + 1;
  if (ANameEnd >= ALower.size() || !IsSpace(ALower[ANameEnd]))
    return std::u16string_view::npos;
  const size_t end = AAttributes ? ALower.find(u'>', ANameEnd) : SkipSpace(ALower, ANameEnd);
  if (end == std::u16string_view::npos || end >= ALower.size() || ALower[end] != u'>')
    return std::u16string_view::npos;
  return end + 1;
}

// The end of an opening tag starting at AAt, or npos.
size_t OpeningTagEnd(std::u16string_view ALower, size_t AAt) {
  if (ALower.compare(AAt, kOpen.size(), kOpen) != 0)
    return std::u16string_view::npos;
  return TagEnd(ALower, AAt + kOpen.size(), true);
}

struct TTag {
  size_t Start = std::u16string_view::npos;
  size_t End = std::u16string_view::npos;
};

// The first tag of the kind AName (an opening one takes attributes) at or after AFrom.
TTag FindTag(std::u16string_view ALower, std::u16string_view AName, size_t AFrom) {
  for (size_t at = ALower.find(AName, AFrom); at != std::u16string_view::npos;
       at = ALower.find(AName, at + 1)) {
    const size_t end = TagEnd(ALower, at + AName.size(), AName == kOpen);
    if (end != std::u16string_view::npos)
      return {at, end};
  }
  return {};
}

} // namespace

std::optional<std::u16string> ReplyWithoutReasoning(std::u16string AText) {
  const std::u16string lower = AsciiLowerText(AText);
  size_t answer = SkipSpace(lower, 0);
  // A template that opens the block in the prompt leaves only its end in the answer: a closing tag
  // with no opening tag before it ends reasoning that began with the answer.
  const TTag firstClose = FindTag(lower, kClose, answer);
  if (firstClose.Start != std::u16string_view::npos &&
      FindTag(lower, kOpen, answer).Start > firstClose.Start)
    answer = SkipSpace(lower, firstClose.End);
  else if (OpeningTagEnd(lower, answer) == std::u16string_view::npos)
    return AText;
  // Any number of leading blocks.
  for (size_t open; (open = OpeningTagEnd(lower, answer)) != std::u16string_view::npos;) {
    const TTag close = FindTag(lower, kClose, open);
    // An unclosed block is an answer cut off inside the reasoning.
    if (close.Start == std::u16string_view::npos)
      return std::nullopt;
    answer = SkipSpace(lower, close.End);
  }
  if (answer == AText.size())
    return std::nullopt;
  AText.erase(0, answer);
  return AText;
}

} // namespace kalvor
