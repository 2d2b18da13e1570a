#include "kalvor/text/translation/TranslationTags.h"

#include "engine/Text.h"
#include "engine/UnicodeText.h"
#include "platform/Utf16.h"

#include <cstdint>
#include <cstring>

namespace kalvor {

namespace {

// A quoted span in an error text or a corrective turn: enough to find it in the segment.
constexpr size_t kMaxQuotedTagChars = 200;

enum class TTagForm { Open, Close, SelfClosing };

struct TTag {
  size_t Pos;
  size_t Length;
  TTagForm Form;
  std::u16string Name; // ASCII letters in lower case
};

bool IsNameStart(char16_t AUnit) {
  const char16_t lower = AUnit | 0x20;
  return (lower >= u'a' && lower <= u'z') || AUnit == u'_' || (AUnit >= 0x80 && IsLetter(AUnit));
}

bool IsNameChar(char16_t AUnit) {
  return IsNameStart(AUnit) || (AUnit >= u'0' && AUnit <= u'9') || AUnit == u'-' || AUnit == u'.' ||
         AUnit == u':';
}

bool IsBlank(char16_t AUnit) {
  return AUnit == u' ' || AUnit == u'\t' || AUnit == u'\r' || AUnit == u'\n';
}

// Eight code units; GCC turns the operations into SIMD instructions where the target has them
// and into plain integer code elsewhere.
typedef uint16_t TEightUnits __attribute__((vector_size(16)));

// Whether one of the 64 units at AUnits is a "<": the lanes are merged before one test.
bool AnyTagStart(const char16_t* AUnits) {
  TEightUnits found = {};
  for (size_t i = 0; i < 64; i += 8) {
    TEightUnits units;
    std::memcpy(&units, AUnits + i, sizeof units);
    found |= (TEightUnits)(units == '<'); // a char: a char16_t is more than some compilers take
  }
  uint64_t halves[2];
  std::memcpy(halves, &found, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// The first "<" at or after AFrom. Text of megabytes holds few: blocks of 64 units are tested
// whole first, which a plain find is not.
size_t FindTagStart(std::u16string_view AText, size_t AFrom) {
  const char16_t* units = AText.data();
  size_t at = AFrom;
  while (at + 64 <= AText.size() && !AnyTagStart(units + at))
    at += 64;
  return at >= AText.size() ? std::u16string_view::npos : AText.find(u'<', at);
}

// Every tag of AText in order. Each character is looked at a bounded number of times: a scan for
// the closing ">" stops at the next "<", where the next scan starts.
std::vector<TTag> ScanTags(std::u16string_view AText) {
  std::vector<TTag> tags;
  const size_t n = AText.size();
  size_t at = FindTagStart(AText, 0);
  while (at != std::u16string_view::npos) {
    size_t p = at + 1;
    const bool closing = p < n && AText[p] == u'/';
    p += closing;
    const size_t nameStart = p;
    if (p < n && IsNameStart(AText[p]))
      while (++p < n && IsNameChar(AText[p])) {
      }
    if (p == nameStart || p >= n || !(AText[p] == u'>' || AText[p] == u'/' || IsBlank(AText[p]))) {
      at = FindTagStart(AText, at + 1);
      continue;
    }
    size_t end = p;
    while (end < n && AText[end] != u'>' && AText[end] != u'<')
      ++end;
    if (end >= n) // no ">" after the name: text, and so is everything after it
      break;
    if (AText[end] == u'<') {
      at = end;
      continue;
    }
    const TTagForm form = closing                  ? TTagForm::Close
                          : AText[end - 1] == u'/' ? TTagForm::SelfClosing
                                                   : TTagForm::Open;
    tags.push_back(
        {at, end + 1 - at, form, AsciiLowerText(AText.substr(nameStart, p - nameStart))});
    at = FindTagStart(AText, end + 1);
  }
  return tags;
}

bool IsProtected(const std::vector<std::u16string>& AProtected, const std::u16string& AName) {
  for (const auto& name : AProtected)
    if (name == AName)
      return true;
  return false;
}

using TItem = std::pair<std::u16string, bool>; // the text; true for a protected span

// The spans and tags of AText in order; AOnText sees the text between them.
template <typename TOnText>
std::vector<TItem> ItemsOf(std::u16string_view AText, const std::vector<std::u16string>& AProtected,
                           TOnText AOnText) {
  const std::vector<TTag> tags = ScanTags(AText);
  // The closing tag of each protected opening tag, nested ones matched inside out.
  std::vector<size_t> closing(tags.size(), tags.size());
  std::map<std::u16string, std::vector<size_t>> open;
  for (size_t k = 0; k < tags.size(); ++k) {
    if (!IsProtected(AProtected, tags[k].Name))
      continue;
    auto& stack = open[tags[k].Name];
    if (tags[k].Form == TTagForm::Open) {
      stack.push_back(k);
    } else if (tags[k].Form == TTagForm::Close && !stack.empty()) {
      closing[stack.back()] = k;
      stack.pop_back();
    }
  }
  std::vector<TItem> items;
  size_t textStart = 0;
  for (size_t k = 0; k < tags.size();) {
    const TTag& tag = tags[k];
    size_t end = tag.Pos + tag.Length;
    bool span = false;
    if (IsProtected(AProtected, tag.Name) && tag.Form == TTagForm::SelfClosing) {
      span = true;
      ++k;
    } else if (closing[k] < tags.size()) {
      const TTag& last = tags[closing[k]];
      end = last.Pos + last.Length;
      span = true;
      k = closing[k] + 1;
    } else {
      ++k;
    }
    AOnText(AText.substr(textStart, tag.Pos - textStart));
    items.emplace_back(std::u16string(AText.substr(tag.Pos, end - tag.Pos)), span);
    textStart = end;
  }
  AOnText(AText.substr(textStart));
  return items;
}

std::u16string Quoted(const std::u16string& AText) {
  return u"\"" + CutText(AText, kMaxQuotedTagChars) + u"\"";
}

} // namespace

std::vector<std::u16string> ProtectedTagNames(std::u16string_view AValue) {
  std::vector<std::u16string> names;
  for (size_t i = 0; i < AValue.size();) {
    if (!IsNameStart(AValue[i])) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < AValue.size() && IsNameChar(AValue[end]))
      ++end;
    std::u16string name = AsciiLowerText(AValue.substr(i, end - i));
    if (!IsProtected(names, name))
      names.push_back(std::move(name));
    i = end;
  }
  return names;
}

std::u16string TTagProblem::Description() const {
  switch (Kind) {
  case TKind::LostSpan:
    return u"The translation lost or changed the protected text " + Quoted(Text) + u".";
  case TKind::LostTag:
    return u"The translation lost or changed the tag " + Quoted(Text) + u" of the text.";
  case TKind::AddedTag:
    return u"The translation adds the tag " + Quoted(Text) + u", which the text does not have.";
  case TKind::None:
    break;
  }
  return {};
}

std::u16string TTagProblem::CorrectionRequest() const {
  switch (Kind) {
  case TKind::LostSpan:
    return u"Your translation lost or changed " + Quoted(Text) +
           u". Translate the text again, keep that part exactly as it stands, untranslated, and "
           u"output only the translation.";
  case TKind::LostTag:
    return u"Your translation lost or changed the tag " + Quoted(Text) +
           u". Translate the text again with every tag exactly as it stands in the text, and "
           u"output only the translation.";
  case TKind::AddedTag:
    return u"Your translation adds the tag " + Quoted(Text) +
           u", which the text does not have. Translate the text again with exactly the tags of "
           u"the text, and output only the translation.";
  case TKind::None:
    break;
  }
  return {};
}

TSegmentTags::TSegmentTags(std::u16string_view ASegment,
                           const std::vector<std::u16string>& AProtected,
                           const TTextPieces& AOnText)
    : fProtected(AProtected) {
  for (auto& name : fProtected)
    name = AsciiLowerText(name);
  fItems = ItemsOf(ASegment, fProtected, [&](std::u16string_view AText) {
    fHasText = fHasText || HasLetter(AText);
    if (AOnText)
      AOnText(AText);
  });
  for (const TItem& item : fItems)
    ++fCounts[item];
}

TTagProblem TSegmentTags::Check(std::u16string_view AAnswer) const {
  std::vector<TTagProblem> problems = Problems(AAnswer);
  return problems.empty() ? TTagProblem() : std::move(problems.front());
}

std::vector<TTagProblem> TSegmentTags::Problems(std::u16string_view AAnswer,
                                                const TTextPieces& AOnText) const {
  const std::vector<TItem> answerItems =
      ItemsOf(AAnswer, fProtected, [&](std::u16string_view AText) {
        if (AOnText)
          AOnText(AText);
      });
  std::map<TItem, size_t> answerCounts;
  for (const TItem& item : answerItems)
    ++answerCounts[item];
  std::vector<TTagProblem> problems;
  std::map<TItem, bool> named;
  for (const TItem& item : fItems) {
    const auto found = answerCounts.find(item);
    if ((found == answerCounts.end() || found->second < fCounts.at(item)) && !named[item]) {
      named[item] = true;
      problems.push_back(
          {item.second ? TTagProblem::TKind::LostSpan : TTagProblem::TKind::LostTag, item.first});
    }
  }
  for (const TItem& item : answerItems) {
    const auto found = fCounts.find(item);
    if ((found == fCounts.end() || found->second < answerCounts[item]) && !named[item]) {
      named[item] = true;
      problems.push_back({TTagProblem::TKind::AddedTag, item.first});
    }
  }
  return problems;
}

} // namespace kalvor
