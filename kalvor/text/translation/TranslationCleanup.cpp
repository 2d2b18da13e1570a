#include "kalvor/text/translation/TranslationCleanup.h"

#include "engine/Text.h"
#include "engine/UnicodeText.h"

namespace kalvor {

namespace {

constexpr size_t kMaxLabelChars = 80;

struct TQuotePair {
  char16_t Open;
  char16_t Close;
};

constexpr TQuotePair kQuotePairs[] = {
    {u'"', u'"'},           {u'\u201C', u'\u201D'}, {u'\u201E', u'\u201C'},
    {u'\u00AB', u'\u00BB'}, {u'\u00BB', u'\u00AB'}, {u'\u300C', u'\u300D'},
};

bool IsLineBlank(char16_t AUnit) {
  return AUnit == u' ' || AUnit == u'\t' || AUnit == u'\r';
}

// The first line of AText without its line end and the blanks before it.
std::u16string_view FirstLine(std::u16string_view AText) {
  std::u16string_view line = AText.substr(0, AText.find(u'\n'));
  while (!line.empty() && IsLineBlank(line.back()))
    line.remove_suffix(1);
  return line;
}

bool IsBlankText(std::u16string_view AText) {
  for (const char16_t unit : AText)
    if (unit > 32)
      return false;
  return true;
}

// The quote pair that wraps all of AText but its outer blanks, or null.
const TQuotePair* WrappingPair(std::u16string_view AText, size_t& AFirst, size_t& ALast) {
  AFirst = 0;
  ALast = AText.size();
  while (AFirst < ALast && AText[AFirst] <= 32)
    ++AFirst;
  while (ALast > AFirst && AText[ALast - 1] <= 32)
    --ALast;
  if (ALast - AFirst < 2)
    return nullptr;
  --ALast;
  for (const TQuotePair& pair : kQuotePairs)
    if (AText[AFirst] == pair.Open && AText[ALast] == pair.Close)
      return &pair;
  return nullptr;
}

// A line that labels the answer: at most 80 characters, ending with ":", that mentions the
// translation or the target language.
bool IsLabel(std::u16string_view ALine, std::u16string_view ATargetName) {
  if (ALine.empty() || ALine.back() != u':' || ALine.size() > kMaxLabelChars)
    return false;
  const std::u16string lower = LowerCaseText(ALine);
  return lower.find(u"translat") != std::u16string::npos ||
         (!ATargetName.empty() && lower.find(LowerCaseText(ATargetName)) != std::u16string::npos);
}

// ALine without the blanks at its start.
std::u16string_view TrimmedLine(std::u16string_view ALine) {
  while (!ALine.empty() && IsLineBlank(ALine.front()))
    ALine.remove_prefix(1);
  return ALine;
}

// Where the quoted answer starts in AText when AText is one line of a label, blanks and one pair
// of quotes around all the rest ("German translation: "Guten Morgen""); npos otherwise.
size_t QuotedAnswerStart(std::u16string_view AText, std::u16string_view ATargetName) {
  constexpr size_t kNone = std::u16string_view::npos;
  const size_t lineEnd = AText.find(u'\n');
  if (lineEnd != kNone && !IsBlankText(AText.substr(lineEnd)))
    return kNone;
  const size_t colon = AText.find(u':');
  if (colon == kNone)
    return kNone;
  size_t start = colon + 1;
  while (start < AText.size() && IsLineBlank(AText[start]))
    ++start;
  size_t first, last;
  const std::u16string_view rest = AText.substr(start);
  const TQuotePair* pair = WrappingPair(rest, first, last);
  if (first != 0 || !pair || !IsLabel(TrimmedLine(AText.substr(0, colon + 1)), ATargetName))
    return kNone;
  const std::u16string_view inside = rest.substr(1, last - 1);
  if (inside.find(pair->Open) != kNone || inside.find(pair->Close) != kNone)
    return kNone;
  return start;
}

} // namespace

std::u16string WithoutLabelLine(std::u16string AAnswer, std::u16string_view ASource,
                                std::u16string_view ATargetName) {
  const std::u16string_view sourceLine = FirstLine(ASource);
  if (!sourceLine.empty() && sourceLine.back() == u':')
    return AAnswer;
  const size_t lineEnd = AAnswer.find(u'\n');
  const std::u16string_view answer = AAnswer;
  if (IsLabel(FirstLine(answer), ATargetName)) {
    if (lineEnd == std::u16string::npos)
      return {}; // a label and nothing else: no translation
    // The label and the blank lines after it go; the text starts on the first line with content.
    size_t textStart = lineEnd + 1;
    for (size_t next; (next = AAnswer.find(u'\n', textStart)) != std::u16string::npos &&
                      IsBlankText(answer.substr(textStart, next - textStart));)
      textStart = next + 1;
    if (IsBlankText(answer.substr(textStart)))
      return {};
    AAnswer.erase(0, textStart);
    return AAnswer;
  }
  // A label on the same line as a quoted answer, unless the source is written that way itself.
  const size_t labelEnd = QuotedAnswerStart(answer, ATargetName);
  if (labelEnd == std::u16string::npos ||
      QuotedAnswerStart(ASource, ATargetName) != std::u16string::npos)
    return AAnswer;
  AAnswer.erase(0, labelEnd);
  return AAnswer;
}

std::u16string WithoutAddedQuotes(std::u16string AAnswer, std::u16string_view ASource) {
  size_t first, last;
  const TQuotePair* pair = WrappingPair(AAnswer, first, last);
  if (!pair)
    return AAnswer;
  size_t sourceFirst, sourceLast;
  if (WrappingPair(ASource, sourceFirst, sourceLast))
    return AAnswer;
  const std::u16string_view inside =
      std::u16string_view(AAnswer).substr(first + 1, last - first - 1);
  if (IsBlankText(inside) || inside.find(pair->Open) != std::u16string_view::npos ||
      inside.find(pair->Close) != std::u16string_view::npos)
    return AAnswer;
  AAnswer.erase(last, 1);
  AAnswer.erase(first, 1);
  return AAnswer;
}

std::u16string WithoutAddedFraming(std::u16string AAnswer, std::u16string_view ASource,
                                   std::u16string_view ATargetName) {
  return WithoutAddedQuotes(WithoutLabelLine(std::move(AAnswer), ASource, ATargetName), ASource);
}

} // namespace kalvor
