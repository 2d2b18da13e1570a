/*
 * Splits a glossary into entries and, when there are too many, keeps those whose lower-cased term
 * the matcher finds in the lower-cased segment.
 */
#include "kalvor/text/translation/GlossaryFilter.h"

#include "kalvor/text/translation/TermMatcher.h"

#include "engine/Text.h"
#include "engine/UnicodeText.h"

#include <vector>

namespace kalvor {

namespace {

// The views point into AGlossary, so its text must outlive them.
std::vector<std::u16string_view> Entries(std::u16string_view AGlossary) {
  std::vector<std::u16string_view> entries;
  // A start equal to the size is still valid: "a=b;" runs with starts 0 and 4, drops the blank
  // last entry and stops at 5.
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

std::u16string GlossaryForSegment(std::u16string_view AGlossary, std::u16string_view ASegment,
                                  const std::atomic<bool>* AStop) {
  const std::vector<std::u16string_view> entries = Entries(AGlossary);
  if (entries.size() <= kWholeGlossaryEntries)
    return std::u16string(AGlossary);
  std::vector<std::u16string> terms;
  terms.reserve(entries.size());
  for (const std::u16string_view entry : entries)
    terms.push_back(LowerCaseText(TrimControl(entry.substr(0, entry.find_first_of(u",=")))));
  const TTermMatcher matcher(std::vector<std::u16string_view>(terms.begin(), terms.end()));
  const std::optional<std::vector<bool>> found = matcher.Find(LowerCaseText(ASegment), AStop);
  if (!found)
    return {};
  std::u16string kept;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!(*found)[i])
      continue;
    if (!kept.empty())
      kept += u';';
    kept += entries[i];
  }
  return kept;
}

} // namespace kalvor
