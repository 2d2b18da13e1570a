// What a reviewer checks in a translation before it is delivered: the segment's tags and
// protected spans, its placeholders and its numbers come back, and the answer is written in the
// target language's script and holds a translation at all. The problems found make the one
// corrective turn's request and, if they remain, the failure. Pure text rules; nothing here
// talks to the server.
#pragma once

#include "kalvor/text/translation/TranslationTags.h"

#include "net/Failure.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kalvor {

struct TTranslationProblem {
  enum class TKind {
    LostSpan,         // a protected span of the segment is missing or changed
    LostTag,          // a tag of the segment is missing or changed
    AddedTag,         // a tag the segment does not have (or has less often)
    LostPlaceholder,  // a placeholder of the segment is missing or respelled
    AddedPlaceholder, // a placeholder the segment does not have (or has less often)
    LostNumber,       // a number of the segment is missing or changed
    WrongScript,      // no letter of the target language's script
    NoTranslation,    // no letter at all, for a segment that has letters
  };
  TKind Kind;
  std::u16string Text; // the item as written (in the answer when added); the language's name
};

class TTranslationChecks {
public:
  // AProtected: the protected tag names; ATargetCode: the target language's code or locale, whose
  // script is checked; ATargetName: its English name, for the texts.
  TTranslationChecks(std::u16string_view ASegment, const std::vector<std::u16string>& AProtected,
                     std::u16string_view ATargetCode, std::u16string ATargetName);

  // False when the segment has no letter outside its tags, protected spans and placeholders:
  // nothing in it needs a translation.
  bool HasTextToTranslate() const { return fSegment.HasLetter; }
  // Every problem of an answer: tags and spans, placeholders, numbers, then the script.
  std::vector<TTranslationProblem> Problems(std::u16string_view AAnswer) const;

  // What the corrective turn asks the model: everything that was wrong, and the translation
  // again. AProblems MUST NOT be empty.
  std::u16string CorrectionRequest(const std::vector<TTranslationProblem>& AProblems) const;
  // The failure of a translation whose answer still has AProblem, the first problem: its kind
  // and a text that quotes the item or names the language.
  TFailure Failure(const TTranslationProblem& AProblem) const;

  // What a text holds outside its tags and protected spans.
  struct TContent {
    // Each distinct placeholder and number with its count, and in order of first occurrence
    // (numbers with their first spelling).
    std::unordered_map<std::u16string, size_t> Placeholders;
    std::vector<std::u16string> PlaceholderOrder;
    std::unordered_map<std::string, size_t> Numbers;
    std::vector<std::pair<std::string, std::u16string>> NumberOrder;
    // ScriptBit of the letters outside placeholders; the scan may stop looking once it has seen
    // a letter of a wanted script.
    uint32_t Scripts = 0;
    bool HasLetter = false;

    void Add(std::u16string_view APiece, uint32_t AWantedScripts);
  };

private:
  TContent fSegment; // before fTags, whose construction fills it
  TSegmentTags fTags;
  uint32_t fTargetScripts;
  std::u16string fTargetName;
};

} // namespace kalvor
