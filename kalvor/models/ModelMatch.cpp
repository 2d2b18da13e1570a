/*
 * Matches entries to wanted ids by looking up pieces of the entry in a hash set that the
 * constructor fixes. AddInstalled collects matches for IsProvided, while ProvidesAny records
 * nothing.
 */
#include "kalvor/models/ModelMatch.h"

#include "engine/Text.h"

#include <algorithm>
#include <string>

namespace kalvor {

bool EntryProvidesModel(std::u16string_view AEntryID, std::u16string_view AModelID) {
  return AEntryID == AModelID ||
         ContainsText(AEntryID, std::u16string(AModelID).append(kLatestTag));
}

TProvidedModels::TProvidedModels(const std::vector<std::u16string>& AWanted) {
  // Reserved first: the views into the copies must not move.
  fWantedIDs.reserve(AWanted.size());
  for (const std::u16string& id : AWanted)
    if (!id.empty() && !fWanted.count(id)) {
      fWantedIDs.push_back(id);
      // The view must be of the stored copy, as the caller's string may go away.
      fWanted.insert(fWantedIDs.back());
      fLengths.push_back(id.size());
    }
  // Ascending order lets ForEachProvided stop at the first length that no longer fits.
  std::sort(fLengths.begin(), fLengths.end());
  fLengths.erase(std::unique(fLengths.begin(), fLengths.end()), fLengths.end());
}

bool TProvidedModels::ProvidesAny(std::u16string_view AEntryID) const {
  return ForEachProvided(AEntryID, [](std::u16string_view) { return true; });
}

void TProvidedModels::AddInstalled(std::u16string_view AEntryID) {
  ForEachProvided(AEntryID, [this](std::u16string_view AID) {
    fProvided.emplace(AID);
    // False keeps the search going, so every match is recorded.
    return false;
  });
}

} // namespace kalvor
