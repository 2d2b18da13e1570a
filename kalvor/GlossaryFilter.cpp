/*
 * Cuts a glossary of semicolon-separated entries down to those whose term occurs in the segment,
 * ignoring case. A glossary with no more than kWholeGlossaryEntries non-blank entries is returned
 * whole, without looking at the segment.
 */
#include "GlossaryFilter.h"

#include "engine/Text.h"
#include "engine/UnicodeText.h"

#include <vector>

namespace kalvor {

namespace {

std::vector<std::u16string_view> Entries(std::u16string_view AGlossary) {
  std::vector<std::u16string_view> entries;
  for (size_t start = 0; start <= AGlossary.size();) {
    const size_t end = std::min(AGlossary.find(u';', start), AGlossary.size());
    const std::u16string_view entry = AGlossary.substr(start, end - start);
    if (!TrimControl(entry).empty())
      entries.push_back(entry);
    start = end + 1;
  }
  return entries;
}

} // namespace

std::u16string GlossaryForSegment(std::u16string_view AGlossary, std::u16string_view ASegment) {
  const std::vector<std::u16string_view> entries = Entries(AGlossary);
  if (entries.size() <= kWholeGlossaryEntries)
    return std::u16string(AGlossary);
  const std::u16string segment = LowerCaseText(ASegment);
  std::u16string kept;
  for (const std::u16string_view entry : entries) {
    // The term ends at the first comma or equals sign: "Cat=Katze" is sought as "cat", which
    // "category" also contains. An entry with neither is its own term.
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

} // namespace kalvor
