// The tags of a segment that its translation must give back. Tags the host protects (its
// "IgnoreTags" value) keep their whole span, content included, character for character; every
// other tag must come back as often as in the segment, attributes unchanged, and the answer may
// add none. Positions may move: word order differs between languages. Only markup counts as a
// tag: "<", a name and ">", so "< b", "<3" and "a < b > c" are text.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

// The tag names in a protected-tags value, whatever separates them and with or without angle
// brackets: "b,i", "<b>;<code>", "</b> i" all name b and i (and code).
std::vector<std::u16string> ProtectedTagNames(std::u16string_view AValue);

// The first rule a translation breaks.
struct TTagProblem {
  enum class TKind {
    None,
    LostSpan, // a protected span of the segment is missing or changed
    LostTag,  // a tag of the segment is missing or changed
    AddedTag, // the answer has a tag the segment does not have (or has it more often)
  };
  TKind Kind = TKind::None;
  std::u16string Text; // the span or tag, as written in the segment (in the answer when added)

  explicit operator bool() const { return Kind != TKind::None; }
  // The user's error text, the span or tag quoted and cut to a bounded length.
  std::u16string Description() const;
  // What a corrective turn asks the model: what was wrong, and the translation again.
  std::u16string CorrectionRequest() const;
};

// Sees each piece of a text outside its tags and protected spans, in order.
using TTextPieces = std::function<void(std::u16string_view)>;

class TSegmentTags {
public:
  // AProtected: tag names compared with the ASCII letters in either case. AOnText, when given,
  // sees the segment's text outside its tags and protected spans.
  TSegmentTags(std::u16string_view ASegment, const std::vector<std::u16string>& AProtected,
               const TTextPieces& AOnText = {});

  // False when the segment has no letter outside its tags and protected spans: nothing in it
  // needs a translation.
  bool HasTextToTranslate() const { return fHasText; }
  // The first problem of an answer: a lost or changed span or tag in the segment's order, then
  // an added one in the answer's order.
  TTagProblem Check(std::u16string_view AAnswer) const;
  // Every problem of an answer in that order, each span or tag named once; AOnText, when given,
  // sees the answer's text outside its tags and protected spans.
  std::vector<TTagProblem> Problems(std::u16string_view AAnswer,
                                    const TTextPieces& AOnText = {}) const;

private:
  std::vector<std::u16string> fProtected;              // lower-case ASCII
  std::vector<std::pair<std::u16string, bool>> fItems; // in segment order; true: a span
  std::map<std::pair<std::u16string, bool>, size_t> fCounts;
  bool fHasText = false;
};

} // namespace kalvor
