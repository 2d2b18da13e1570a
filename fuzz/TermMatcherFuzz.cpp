// Fuzz target: the matcher that finds many glossary terms in one pass, against looking for each
// term on its own, and the glossary cut to a segment built on it. The input is the text's units
// and the terms' units, split at a unit that the first byte names.
#include "FuzzBytes.h"
#include "FuzzCheck.h"

#include "engine/Text.h"
#include "engine/UnicodeText.h"
#include "kalvor/text/translation/GlossaryFilter.h"
#include "kalvor/text/translation/TermMatcher.h"

#include <atomic>
#include <vector>

using namespace kalvor;

namespace {

// The glossary filter as it was written first: each term looked for on its own.
std::u16string SlowGlossaryForSegment(const std::vector<std::u16string>& AEntries,
                                      std::u16string_view ASegment) {
  const std::u16string segment = LowerCaseText(ASegment);
  std::u16string kept;
  for (const std::u16string& entry : AEntries) {
    const std::u16string term =
        LowerCaseText(TrimControl(entry.substr(0, entry.find_first_of(u",="))));
    if (term.empty() || segment.find(term) == std::u16string::npos)
      continue;
    if (!kept.empty())
      kept += u';';
    kept += entry;
  }
  return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  fuzz::TFuzzBytes bytes(AData, ASize);
  // A small alphabet makes terms that overlap, nest and share suffixes.
  const char16_t separator = static_cast<char16_t>(u'a' + bytes.Byte() % 4);
  const std::u16string all = fuzz::Utf16ByPairs(bytes.Rest());
  std::vector<std::u16string> parts{std::u16string()};
  for (const char16_t unit : all) {
    if (unit == separator)
      parts.emplace_back();
    else
      parts.back() += static_cast<char16_t>(unit < 0x100 ? u'a' + unit % 5 : unit);
  }
  const std::u16string text = parts.front();
  const std::vector<std::u16string> terms(parts.begin() + 1, parts.end());

  const TTermMatcher matcher(std::vector<std::u16string_view>(terms.begin(), terms.end()));
  const std::optional<std::vector<bool>> found = matcher.Find(text);
  FUZZ_CHECK(found && found->size() == terms.size());
  for (size_t i = 0; i < terms.size(); ++i)
    FUZZ_CHECK((*found)[i] == (!terms[i].empty() && text.find(terms[i]) != std::u16string::npos));

  // A stop set before the pass ends it without an answer.
  const std::atomic<bool> stop{true};
  FUZZ_CHECK(matcher.Find(text, &stop) == std::nullopt);

  // The glossary made of the terms (past the size that goes whole) keeps what the slow filter
  // keeps.
  std::vector<std::u16string> entries;
  std::u16string glossary;
  for (size_t i = 0; i <= kWholeGlossaryEntries; ++i) {
    entries.push_back(terms.empty() ? u"x" : terms[i % terms.size()] + u"=t");
    glossary += (i ? u";" : u"") + entries.back();
  }
  FUZZ_CHECK(GlossaryForSegment(glossary, text) == SlowGlossaryForSegment(entries, text));
  return 0;
}
