/*
 * Decides whether an installed model id counts as a wanted one, for a single pair or against a
 * whole set. TProvidedModels indexes the wanted ids and their lengths once; ForEachProvided then
 * cuts only texts of those lengths out of an entry and looks them up, until the callback returns
 * true.
 */
#include "ModelMatch.h"

#include "engine/Text.h"

#include <algorithm>
#include <string>

namespace kalvor {

bool EntryProvidesModel(std::u16string_view AEntryID, std::u16string_view AModelID) {
  return AEntryID == AModelID || ContainsText(AEntryID, std::u16string(AModelID) + u":latest");
}

namespace {
constexpr std::u16string_view kLatest = u":latest";
} // namespace

TProvidedModels::TProvidedModels(const std::vector<std::u16string>& AWanted) {
  for (const std::u16string& id : AWanted)
    if (!id.empty() && fWanted.insert(id).second)
      fLengths.push_back(id.size());
  // Ascending order lets the search break at the first length that no longer fits in front of
  // ":latest".
  std::sort(fLengths.begin(), fLengths.end());
  fLengths.erase(std::unique(fLengths.begin(), fLengths.end()), fLengths.end());
}

template <class F>
bool TProvidedModels::ForEachProvided(std::u16string_view AEntryID, F&& AFound) const {
  if (fWanted.empty())
    return false;
  std::u16string candidate(AEntryID);
  if (fWanted.count(candidate) && AFound(candidate))
    return true;
  // A wanted id W is provided when W followed by ":latest" occurs in the entry: W is one of the
  // texts that end where a ":latest" begins.
  for (size_t at = AEntryID.find(kLatest); at != std::u16string_view::npos;
       at = AEntryID.find(kLatest, at + 1))
    for (const size_t length : fLengths) {
      if (length > at)
        break;
      // For "x/llama3:latest" and length 6, at is 8 and the candidate is "llama3".
      candidate.assign(AEntryID.substr(at - length, length));
      if (fWanted.count(candidate) && AFound(candidate))
        return true;
    }
  return false;
}

bool TProvidedModels::ProvidesAny(std::u16string_view AEntryID) const {
  return ForEachProvided(AEntryID, [](const std::u16string&) { return true; });
}

void TProvidedModels::AddInstalled(std::u16string_view AEntryID) {
  ForEachProvided(AEntryID, [this](const std::u16string& AID) {
    fProvided.insert(AID);
    // Returning false keeps the search going, so one entry can mark several wanted ids.
    return false;
  });
}

} // namespace kalvor
