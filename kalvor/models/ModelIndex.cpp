/*
 * Turns one snapshot of the model list into hash maps and sorted vectors, each holding list
 * positions or text keys. The constructor does the work: one loop over the entries fills the maps,
 * then the vectors are sorted, and only then are the preferred models resolved, because that step
 * already asks Provides. The lookups afterwards change nothing and return a list position, or
 * kNone when nothing matches.
 */
#include "kalvor/models/ModelIndex.h"

#include "kalvor/models/Catalogue.h"

#include "engine/Text.h"
#include "kalvor/models/LatestTag.h"

#include <algorithm>

namespace kalvor {

namespace {

std::u16string Reversed(std::u16string_view AText) {
  return std::u16string(AText.rbegin(), AText.rend());
}

template <class M> size_t Find(const M& AMap, std::u16string_view AKey) {
  const auto found = AMap.find(AKey);
  return found == AMap.end() ? TModelIndex::kNone : found->second;
}

} // namespace

size_t TAsciiCaselessHash::operator()(std::u16string_view AText) const {
  // FNV-1a over the upper-cased units.
  uint64_t hash = 14695981039346656037ull;
  // The case folding must agree with TAsciiCaselessEqual, since keys that compare equal have to
  // hash alike.
  for (const char16_t unit : AText)
    hash = (hash ^ AsciiUpper(unit)) * 1099511628211ull;
  // Folds the high half in, so that it still counts where size_t has 32 bits.
  return static_cast<size_t>(hash ^ (hash >> 32));
}

bool TAsciiCaselessEqual::operator()(std::u16string_view A, std::u16string_view B) const {
  return SameTextAscii(A, B);
}

std::u16string_view BaseModelName(std::u16string_view AName) {
  const size_t colon = AName.find(u':');
  return (colon == std::u16string_view::npos || colon == 0) ? AName : AName.substr(0, colon);
}

TModelIndex::TModelIndex(const std::vector<TInstalledModel>& AModels) {
  fPreferred.fill(kNone);
  for (auto* map : {&fExact, &fBase, &fTaggedName})
    map->reserve(AModels.size());
  fVisionBase.reserve(AModels.size());
  fNamed.reserve(AModels.size());
  for (size_t i = 0; i < AModels.size(); ++i) {
    const std::u16string_view id = AModels[i].ID;
    // emplace keeps the first entry of a key: every rule takes the first in list order.
    fExact.emplace(id, i);
    const size_t colon = id.find(u':');
    // Without a colon, substr up to npos keys the whole id; a leading colon gives an empty key.
    // BaseModelName differs there and keeps ":x" whole.
    fBase.emplace(id.substr(0, colon), i);
    if (colon != std::u16string_view::npos && colon > 0 &&
        fTaggedName.emplace(id.substr(0, colon), i).second)
      fTaggedLengths.push_back(colon);
    for (size_t at = id.find(kLatestTag); at != std::u16string_view::npos;
         at = id.find(kLatestTag, at + 1))
      fBeforeLatest.push_back(Reversed(id.substr(0, at)));
    fVisionBase.emplace(BaseModelName(id), i);
    if (fFirstVision == kNone && SupportsVision(AModels[i].ID))
      fFirstVision = i;
    if (!AModels[i].DisplayName.empty())
      fNamed.emplace(id, i);
  }
  // Sorted before unique, which drops only neighbouring duplicates.
  std::sort(fTaggedLengths.begin(), fTaggedLengths.end(), std::greater<>());
  fTaggedLengths.erase(std::unique(fTaggedLengths.begin(), fTaggedLengths.end()),
                       fTaggedLengths.end());
  std::sort(fBeforeLatest.begin(), fBeforeLatest.end());
  fBeforeLatest.erase(std::unique(fBeforeLatest.begin(), fBeforeLatest.end()), fBeforeLatest.end());
  // The entry recorded is the first containing the name, not necessarily the one providing it:
  // with "llama3.2-vision:latest" before "llama3.2:latest", "llama3.2" gets position 0.
  for (size_t k = 0; k < std::size(PreferredModels); ++k)
    if (Provides(PreferredModels[k]))
      for (size_t i = 0; i < AModels.size(); ++i)
        if (ContainsText(AModels[i].ID, PreferredModels[k])) {
          fPreferred[k] = i;
          break;
        }
}

size_t TModelIndex::Exact(std::u16string_view AID) const {
  return Find(fExact, AID);
}

bool TModelIndex::Provides(std::u16string_view AID) const {
  if (fExact.count(AID))
    return true;
  // Some entry holds AID followed by ":latest": AID ends a text that a ":latest" follows.
  const std::u16string reversed = Reversed(AID);
  // Reversal turns "ends with" into "begins with". For "lib/phi3:latest" the stored text is
  // "3ihp/bil"; searching "3ihp" lands on the first text not below it, which begins with "3ihp" if
  // any does.
  const auto at = std::lower_bound(fBeforeLatest.begin(), fBeforeLatest.end(), reversed);
  return at != fBeforeLatest.end() && at->compare(0, reversed.size(), reversed) == 0;
}

size_t TModelIndex::WithBase(std::u16string_view ABase) const {
  return Find(fBase, ABase);
}

size_t TModelIndex::LongestTaggedNameIn(std::u16string_view ARequested) const {
  // The first length with a match wins, so "llama3.2:1b" finds the tagged name "llama3.2" before
  // "llama3". Within one length the lowest list position wins; kNone is the largest size_t, so min
  // discards misses.
  for (const size_t length : fTaggedLengths) {
    if (length > ARequested.size())
      continue;
    size_t first = kNone;
    for (size_t at = 0; at + length <= ARequested.size(); ++at)
      first = std::min(first, Find(fTaggedName, ARequested.substr(at, length)));
    if (first != kNone)
      return first;
  }
  return kNone;
}

size_t TModelIndex::WithVisionBase(std::u16string_view ABase) const {
  return Find(fVisionBase, ABase);
}

size_t TModelIndex::Named(std::u16string_view AID) const {
  return Find(fNamed, AID);
}

} // namespace kalvor
