/*
 * Builds lookup tables from the installed-model list once, so that queries by ID, base name or
 * tagged name need no walk over the models. Answers are positions in that list, so they hold only
 * while its order is unchanged; kNone means no match. Where models share a key, the first in the
 * list wins.
 */
#include "ModelIndex.h"

#include "Catalogue.h"
#include "DisplayNames.h"

#include "engine/Text.h"

#include <algorithm>

namespace kalvor {

namespace {

constexpr std::u16string_view kLatest = u":latest";

std::u16string Reversed(std::u16string_view AText) {
  return std::u16string(AText.rbegin(), AText.rend());
}

size_t Find(const std::unordered_map<std::u16string, size_t>& AMap, const std::u16string& AKey) {
  const auto found = AMap.find(AKey);
  return found == AMap.end() ? TModelIndex::kNone : found->second;
}

} // namespace

std::u16string BaseModelName(const std::u16string& AName) {
  const size_t colon = AName.find(u':');
  return (colon == std::u16string::npos || colon == 0) ? AName : AName.substr(0, colon);
}

TModelIndex::TModelIndex(const std::vector<TInstalledModel>& AModels) {
  fPreferred.fill(kNone);
  for (size_t i = 0; i < AModels.size(); ++i) {
    const std::u16string& id = AModels[i].ID;
    // emplace keeps the first entry of a key: every rule takes the first in list order.
    fExact.emplace(id, i);
    const size_t colon = id.find(u':');
    // An ID with a leading colon is filed under the empty base here, while BaseModelName keeps it
    // whole.
    fBase.emplace(id.substr(0, colon), i);
    if (colon != std::u16string::npos && colon > 0 &&
        fTaggedName.emplace(id.substr(0, colon), i).second)
      fTaggedLengths.push_back(colon);
    // Stored reversed, so that "ends with" becomes "starts with" in a sorted list:
    // "ns/llama:latest" is kept as "amall/sn".
    for (size_t at = id.find(kLatest); at != std::u16string::npos; at = id.find(kLatest, at + 1))
      fBeforeLatest.push_back(Reversed(std::u16string_view(id).substr(0, at)));
    fVisionBase.emplace(AsciiUpperText(BaseModelName(id)), i);
    if (fFirstVision == kNone && SupportsVision(id))
      fFirstVision = i;
    if (!AModels[i].DisplayName.empty())
      fNamed.emplace(AsciiUpperText(id), i);
  }
  // Longest first, because LongestTaggedNameIn stops at the first length that matches.
  std::sort(fTaggedLengths.begin(), fTaggedLengths.end(), std::greater<>());
  fTaggedLengths.erase(std::unique(fTaggedLengths.begin(), fTaggedLengths.end()),
                       fTaggedLengths.end());
  std::sort(fBeforeLatest.begin(), fBeforeLatest.end());
  fBeforeLatest.erase(std::unique(fBeforeLatest.begin(), fBeforeLatest.end()), fBeforeLatest.end());
  // Provides only decides whether a preferred name counts; the position is that of the first ID
  // containing it, which may precede the entry Provides matched.
  for (size_t k = 0; k < std::size(PreferredModels); ++k)
    if (Provides(PreferredModels[k]))
      for (size_t i = 0; i < AModels.size(); ++i)
        if (ContainsText(AModels[i].ID, PreferredModels[k])) {
          fPreferred[k] = i;
          break;
        }
}

size_t TModelIndex::Exact(const std::u16string& AID) const {
  return Find(fExact, AID);
}

bool TModelIndex::Provides(std::u16string_view AID) const {
  if (fExact.count(std::u16string(AID)))
    return true;
  // Some entry holds AID followed by ":latest": AID ends a text that a ":latest" follows.
  const std::u16string reversed = Reversed(AID);
  // If any stored text starts with the reversed ID, the first one not below it does: "amall" lands
  // on "amall/sn".
  const auto at = std::lower_bound(fBeforeLatest.begin(), fBeforeLatest.end(), reversed);
  return at != fBeforeLatest.end() && at->compare(0, reversed.size(), reversed) == 0;
}

size_t TModelIndex::WithBase(const std::u16string& ABase) const {
  return Find(fBase, ABase);
}

size_t TModelIndex::LongestTaggedNameIn(std::u16string_view ARequested) const {
  std::u16string part;
  for (const size_t length : fTaggedLengths) {
    if (length > ARequested.size())
      continue;
    // Among names of equal length the lowest list position wins, wherever they stand in the
    // request; std::min relies on kNone exceeding every position.
    size_t first = kNone;
    for (size_t at = 0; at + length <= ARequested.size(); ++at) {
      part.assign(ARequested.substr(at, length));
      first = std::min(first, Find(fTaggedName, part));
    }
    if (first != kNone)
      return first;
  }
  return kNone;
}

size_t TModelIndex::WithVisionBase(std::u16string_view ABase) const {
  return Find(fVisionBase, AsciiUpperText(ABase));
}

size_t TModelIndex::Named(std::u16string_view AID) const {
  return Find(fNamed, AsciiUpperText(AID));
}

} // namespace kalvor
