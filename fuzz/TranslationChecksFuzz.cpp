// Fuzz target: what a translation checks in the model's answer against the segment (tags,
// placeholders, numbers, script, letters), and the framing it removes. The input is the
// protected-tags value, the segment and the answer, split at U+0001. A segment always passes its
// own checks and loses nothing to the framing rules; no input makes a reader throw, loop or quote
// without bound.
#include "FuzzBytes.h"
#include "FuzzCheck.h"

#include "kalvor/text/translation/GlossaryFilter.h"
#include "kalvor/text/translation/TranslationChecks.h"
#include "kalvor/text/translation/TranslationCleanup.h"
#include "kalvor/text/translation/TranslationTags.h"

#include <string>
#include <vector>

using namespace kalvor;

namespace {

std::vector<std::u16string> Parts(const std::u16string& AText, size_t ACount) {
  std::vector<std::u16string> parts(ACount);
  size_t start = 0;
  for (size_t i = 0; i < ACount; ++i) {
    const size_t end =
        i + 1 == ACount ? AText.size() : std::min(AText.find(u'\x01', start), AText.size());
    if (start < AText.size())
      parts[i] = AText.substr(start, end - start);
    start = end + 1;
  }
  return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::u16string text =
      fuzz::FuzzText(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  const std::vector<std::u16string> parts = Parts(text, 3);
  const std::u16string& value = parts[0];
  const std::u16string& segment = parts[1];
  const std::u16string& answer = parts[2];

  const std::vector<std::u16string> names = ProtectedTagNames(value);
  for (size_t i = 0; i < names.size(); ++i) {
    FUZZ_CHECK(!names[i].empty());
    for (size_t j = 0; j < i; ++j)
      FUZZ_CHECK(names[i] != names[j]);
  }

  const TSegmentTags tags(segment, names);
  FUZZ_CHECK(!tags.Check(segment));
  const TTagProblem problem = tags.Check(answer);
  if (problem) {
    FUZZ_CHECK(problem.Description().size() <= 400);
    FUZZ_CHECK(problem.CorrectionRequest().size() <= 600);
  }

  const TTranslationChecks checks(segment, names, u"DE", u"German");
  FUZZ_CHECK(checks.Problems(segment).empty());
  // The script check is the only one a segment can fail against itself.
  for (const TTranslationProblem& own :
       TTranslationChecks(segment, names, u"JA", u"Japanese").Problems(segment))
    FUZZ_CHECK(own.Kind == TTranslationProblem::TKind::WrongScript);
  const std::vector<TTranslationProblem> problems = checks.Problems(answer);
  if (!problems.empty()) {
    FUZZ_CHECK(checks.Failure(problems.front()).Text.size() <= 400);
    FUZZ_CHECK(checks.CorrectionRequest(problems).size() <= 20 * 300 + 400);
  }

  FUZZ_CHECK(WithoutAddedFraming(segment, segment, u"German") == segment);
  const std::u16string framed = WithoutAddedFraming(answer, segment, u"German");
  FUZZ_CHECK(framed.size() <= answer.size());
  // Quotes need text inside, so only a label, which ends with ":", can take all of an answer.
  if (framed.empty())
    FUZZ_CHECK(answer.empty() || answer.find(u':') != std::u16string::npos);

  const std::u16string glossary = GlossaryForSegment(answer, segment);
  FUZZ_CHECK(glossary.size() <= answer.size());
  return 0;
}
