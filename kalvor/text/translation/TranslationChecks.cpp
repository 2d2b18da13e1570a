#include "kalvor/text/translation/TranslationChecks.h"

#include "engine/EngineFailureKinds.h"
#include "kalvor/text/translation/TranslationNumbers.h"
#include "kalvor/text/translation/TranslationPlaceholders.h"
#include "kalvor/text/translation/TranslationScript.h"

#include "engine/Text.h"
#include "engine/UnicodeText.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kalvor {

namespace {

// A quoted item in an error text or a corrective turn: enough to find it in the segment.
constexpr size_t kMaxQuotedItemChars = 200;
// A corrective turn names this many problems and counts the rest: a segment of thousands of
// placeholders must not make a request of thousands of lines.
constexpr size_t kMaxNamedProblems = 20;

using TKind = TTranslationProblem::TKind;

// What a code unit below the first non-ASCII digit (U+0660) is to the scan, one byte each: the
// script of a letter in the low bits, then whether it is a letter, and whether a placeholder or
// a number may start there. Most text is in that range, and one lookup a unit keeps a scan of
// megabytes within a few milliseconds.
constexpr char16_t kLowUnits = 0x0660;
constexpr uint8_t kLowScript = 0x0F;
constexpr uint8_t kLowLetter = 0x10;
constexpr uint8_t kLowSpecial = 0x20;

const std::array<uint8_t, kLowUnits>& LowUnitKinds() {
  static const std::array<uint8_t, kLowUnits> kinds = [] {
    std::array<uint8_t, kLowUnits> table{};
    for (char32_t code = 0; code < kLowUnits; ++code) {
      if (IsLetter(code))
        table[code] = static_cast<uint8_t>(kLowLetter | static_cast<uint8_t>(ScriptOf(code)));
      if (code == u'%' || code == u'{' || code == u'$' || DigitValue(code) >= 0)
        table[code] = kLowSpecial;
    }
    return table;
  }();
  return kinds;
}

std::u16string Quoted(const std::u16string& AText) {
  return u"\"" + CutText(AText, kMaxQuotedItemChars) + u"\"";
}

TKind KindOfTag(TTagProblem::TKind AKind) {
  switch (AKind) {
  case TTagProblem::TKind::LostSpan:
    return TKind::LostSpan;
  case TTagProblem::TKind::AddedTag:
    return TKind::AddedTag;
  default:
    break;
  }
  return TKind::LostTag;
}

// What was wrong, as the words after "Your translation".
std::u16string Clause(const TTranslationProblem& AProblem) {
  const std::u16string quoted = Quoted(AProblem.Text);
  switch (AProblem.Kind) {
  case TKind::LostSpan:
    return u"lost or changed " + quoted;
  case TKind::LostTag:
    return u"lost or changed the tag " + quoted;
  case TKind::AddedTag:
    return u"adds the tag " + quoted + u", which the text does not have";
  case TKind::LostPlaceholder:
    return u"lost or changed the placeholder " + quoted;
  case TKind::AddedPlaceholder:
    return u"adds the placeholder " + quoted + u", which the text does not have";
  case TKind::LostNumber:
    return u"lost or changed the number " + quoted;
  case TKind::WrongScript:
    return u"is not written in " + AProblem.Text;
  case TKind::NoTranslation:
    break;
  }
  return u"holds no translation";
}

// What to do, for a turn that names problems of one kind only.
std::u16string Instruction(TKind AKind, const std::u16string& ATargetName) {
  switch (AKind) {
  case TKind::LostSpan:
    return u"Translate the text again, keep that part exactly as it stands, untranslated, and "
           u"output only the translation.";
  case TKind::LostTag:
    return u"Translate the text again with every tag exactly as it stands in the text, and "
           u"output only the translation.";
  case TKind::AddedTag:
    return u"Translate the text again with exactly the tags of the text, and output only the "
           u"translation.";
  case TKind::LostPlaceholder:
  case TKind::AddedPlaceholder:
    return u"Translate the text again with exactly the placeholders of the text, each spelled as "
           u"it stands, and output only the translation.";
  case TKind::LostNumber:
    return u"Translate the text again with every number of the text, and output only the "
           u"translation.";
  case TKind::WrongScript:
  case TKind::NoTranslation:
    break;
  }
  return u"Translate the text into " + ATargetName + u", and output only the translation.";
}

} // namespace

namespace {

// Two stretches above U+0660 with no digit of any script: punctuation, symbols, the CJK blocks
// (U+1C5A to U+A61F), and the Hangul syllables (U+ABFA to U+D7FF). A number starts nowhere there,
// so once the letters are known a scan passes through such text as through plain ASCII.
constexpr char16_t kNoDigitsFrom = 0x1C5A, kNoDigitsEnd = 0xA620;
constexpr char16_t kNoDigitsToo = 0xABFA, kNoDigitsTooEnd = 0xD800;

// A unit where a placeholder or a number may start: "%", "{", "$", an ASCII digit, or one at
// U+0660 or above outside the stretches without digits (surrogates included).
inline bool IsSpecialUnit(char16_t AUnit) {
  return (AUnit == u'%') | (AUnit == u'{') | (AUnit == u'$') |
         (static_cast<char16_t>(AUnit - u'0') < 10) |
         ((AUnit >= kLowUnits) &
          (static_cast<char16_t>(AUnit - kNoDigitsFrom) >= kNoDigitsEnd - kNoDigitsFrom) &
          (static_cast<char16_t>(AUnit - kNoDigitsToo) >= kNoDigitsTooEnd - kNoDigitsToo));
}

// Eight code units; GCC turns the operations into SIMD instructions where the target has them
// and into plain integer code elsewhere.
typedef uint16_t TEightUnits __attribute__((vector_size(16)));

// The special lanes of the eight units at AUnits.
inline __attribute__((always_inline)) void SpecialLanes(const char16_t* AUnits,
                                                        TEightUnits& AFound) {
  // Plain integers beside the vector: a character type there is more than some compilers take.
  constexpr int kLow = kLowUnits, kGapFrom = kNoDigitsFrom, kGapTooFrom = kNoDigitsToo;
  constexpr int kGap = kNoDigitsEnd - kNoDigitsFrom, kGapToo = kNoDigitsTooEnd - kNoDigitsToo;
  TEightUnits units;
  std::memcpy(&units, AUnits, sizeof units);
  const TEightUnits high = (TEightUnits)(units >= kLow) &
                           (TEightUnits)((TEightUnits)(units - kGapFrom) >= kGap) &
                           (TEightUnits)((TEightUnits)(units - kGapTooFrom) >= kGapToo);
  AFound |= (TEightUnits)((TEightUnits)(units - '$') < 2) | // $ %
            (TEightUnits)((TEightUnits)(units - '0') < 10) | (TEightUnits)(units == '{') | high;
}

bool AnyLane(const TEightUnits& ALanes) {
  uint64_t halves[2];
  std::memcpy(halves, &ALanes, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Whether a unit of the AUnitsCount (a multiple of eight) at AUnits is special; the lanes are
// merged before one test of the whole.
template <size_t AUnitsCount> bool AnySpecialUnit(const char16_t* AUnits) {
  TEightUnits found = {};
  for (size_t i = 0; i < AUnitsCount; i += 8)
    SpecialLanes(AUnits + i, found);
  return AnyLane(found);
}

} // namespace

// The first special unit at or after AFrom; AText.size() when there is none. The next few units
// are looked at one by one (special units come in runs: a word in another script), then blocks
// of 64 units are tested whole, then blocks of eight, and only the last eight one by one.
size_t NextSpecialUnit(std::u16string_view AText, size_t AFrom) {
  const char16_t* units = AText.data();
  const size_t size = AText.size();
  size_t at = AFrom;
  for (const size_t near = std::min(size, at + 8); at < near; ++at)
    if (IsSpecialUnit(units[at]))
      return at;
  while (at + 64 <= size && !AnySpecialUnit<64>(units + at))
    at += 64;
  while (at + 8 <= size && !AnySpecialUnit<8>(units + at))
    at += 8;
  while (at < size && !IsSpecialUnit(units[at]))
    ++at;
  return at;
}

void TTranslationChecks::TContent::Add(std::u16string_view APiece, uint32_t AWantedScripts) {
  const std::array<uint8_t, kLowUnits>& lowKinds = LowUnitKinds();
  std::string digits;
  const size_t n = APiece.size();
  // Once a letter of a wanted script is in, letters need no lookups: only where a placeholder or
  // a number may start matters, and the scan goes from one such unit straight to the next.
  bool lettersDone = HasLetter && (AWantedScripts == 0 || (Scripts & AWantedScripts) != 0);
  for (size_t at = 0, units = 1; at < n;) {
    if (lettersDone && (at = NextSpecialUnit(APiece, at)) >= n)
      break;
    const char16_t unit = APiece[at];
    if (unit < kLowUnits) {
      const uint8_t kind = lowKinds[unit];
      if (!lettersDone && (kind & kLowLetter) != 0) {
        HasLetter = true;
        Scripts |= ScriptBit(static_cast<TScript>(kind & kLowScript));
        lettersDone = AWantedScripts == 0 || (Scripts & AWantedScripts) != 0;
      }
      if ((kind & kLowSpecial) == 0) {
        ++at;
        continue;
      }
    }
    if (unit == u'%' || unit == u'{' || unit == u'$') {
      if (const TPlaceholderMatch match = MatchPlaceholder(APiece, at); match.Length > 0) {
        if (match.IsPlaceholder) {
          std::u16string placeholder(APiece.substr(at, match.Length));
          if (Placeholders[placeholder]++ == 0)
            PlaceholderOrder.push_back(std::move(placeholder));
        }
        at += match.Length;
      } else {
        ++at;
      }
      continue;
    }
    const char32_t code = unit < kLowUnits ? unit : CodePointAt(APiece, at, units);
    if (unit < kLowUnits || DigitValue(code) >= 0) {
      const size_t length = ReadNumber(APiece, at, digits);
      if (Numbers[digits]++ == 0)
        NumberOrder.emplace_back(digits, std::u16string(APiece.substr(at, length)));
      at += length;
      continue;
    }
    if (!lettersDone && IsLetter(code)) {
      HasLetter = true;
      Scripts |= ScriptBit(ScriptOf(code));
      lettersDone = AWantedScripts == 0 || (Scripts & AWantedScripts) != 0;
    }
    at += units;
  }
}

TTranslationChecks::TTranslationChecks(std::u16string_view ASegment,
                                       const std::vector<std::u16string>& AProtected,
                                       std::u16string_view ATargetCode, std::u16string ATargetName)
    : fSegment(),
      fTags(ASegment, AProtected, [this](std::u16string_view APiece) { fSegment.Add(APiece, 0); }),
      fTargetScripts(TargetScripts(ATargetCode)), fTargetName(std::move(ATargetName)) {}

std::vector<TTranslationProblem> TTranslationChecks::Problems(std::u16string_view AAnswer) const {
  TContent answer;
  std::vector<TTranslationProblem> problems;
  for (TTagProblem& tag : fTags.Problems(
           AAnswer, [&](std::u16string_view APiece) { answer.Add(APiece, fTargetScripts); }))
    problems.push_back({KindOfTag(tag.Kind), std::move(tag.Text)});
  for (const std::u16string& placeholder : fSegment.PlaceholderOrder) {
    const auto found = answer.Placeholders.find(placeholder);
    if (found == answer.Placeholders.end() || found->second < fSegment.Placeholders.at(placeholder))
      problems.push_back({TKind::LostPlaceholder, placeholder});
  }
  for (const std::u16string& placeholder : answer.PlaceholderOrder) {
    const auto found = fSegment.Placeholders.find(placeholder);
    if (found == fSegment.Placeholders.end() || found->second < answer.Placeholders.at(placeholder))
      problems.push_back({TKind::AddedPlaceholder, placeholder});
  }
  // The answer may hold more numbers: a word of the text may come back as a figure.
  for (const auto& [digits, spelling] : fSegment.NumberOrder) {
    const auto found = answer.Numbers.find(digits);
    if (found == answer.Numbers.end() || found->second < fSegment.Numbers.at(digits))
      problems.push_back({TKind::LostNumber, spelling});
  }
  if (fSegment.HasLetter && !answer.HasLetter)
    problems.push_back({TKind::NoTranslation, {}});
  else if (fTargetScripts != 0 && answer.HasLetter && (answer.Scripts & fTargetScripts) == 0)
    problems.push_back({TKind::WrongScript, fTargetName});
  return problems;
}

std::u16string
TTranslationChecks::CorrectionRequest(const std::vector<TTranslationProblem>& AProblems) const {
  std::u16string request = u"Your translation ";
  bool oneKind = true;
  const size_t named = std::min(AProblems.size(), kMaxNamedProblems);
  for (size_t k = 0; k < named; ++k) {
    if (k > 0)
      request += k + 1 == AProblems.size() ? u" and " : u"; ";
    request += Clause(AProblems[k]);
    oneKind = oneKind && AProblems[k].Kind == AProblems.front().Kind;
  }
  if (named < AProblems.size())
    request += u"; and " + IntToText(static_cast<long long>(AProblems.size() - named)) +
               u" more of the same";
  request += u". ";
  if (oneKind && named == AProblems.size())
    return request + Instruction(AProblems.front().Kind, fTargetName);
  return request + u"Translate the text again into " + fTargetName +
         u", with every tag, protected part, placeholder and number exactly as it stands in the "
         u"text, and output only the translation.";
}

TFailure TTranslationChecks::Failure(const TTranslationProblem& AProblem) const {
  const std::u16string quoted = Quoted(AProblem.Text);
  switch (AProblem.Kind) {
  case TKind::LostSpan:
  case TKind::LostTag:
  case TKind::AddedTag: {
    const TTagProblem::TKind kind = AProblem.Kind == TKind::LostSpan ? TTagProblem::TKind::LostSpan
                                    : AProblem.Kind == TKind::LostTag
                                        ? TTagProblem::TKind::LostTag
                                        : TTagProblem::TKind::AddedTag;
    return {TEngineFailureKind::LostTags, TTagProblem{kind, AProblem.Text}.Description()};
  }
  case TKind::LostPlaceholder:
    return {TEngineFailureKind::BadPlaceholders,
            u"The translation lost or changed the placeholder " + quoted + u" of the text."};
  case TKind::AddedPlaceholder:
    return {TEngineFailureKind::BadPlaceholders,
            u"The translation adds the placeholder " + quoted + u", which the text does not have."};
  case TKind::LostNumber:
    return {TEngineFailureKind::ChangedNumbers,
            u"The translation lost or changed the number " + quoted + u" of the text."};
  case TKind::WrongScript:
    return {TEngineFailureKind::WrongScript,
            u"The answer is not written in " + AProblem.Text +
                u"; the model may have left the text untranslated."};
  case TKind::NoTranslation:
    break;
  }
  return {TEngineFailureKind::NoTranslation,
          u"The model's answer holds no translation: it has no letter of any language."};
}

} // namespace kalvor
