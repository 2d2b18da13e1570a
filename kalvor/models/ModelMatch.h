// The one rule by which an installed model counts as a requested model being installed; the
// catalogue, the options page and the install flow all apply it.
#pragma once

#include "kalvor/models/LatestTag.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kalvor {

// Whether the installed model AEntryID counts as AModelID being installed: the same id, or an id
// that contains AModelID's ":latest" form.
bool EntryProvidesModel(std::u16string_view AEntryID, std::u16string_view AModelID);

// EntryProvidesModel between many installed models and many wanted ones without comparing every
// pair: the wanted ids are hashed, and an entry is looked at once, at each ":latest" it holds, for
// the lengths the wanted ids have. Empty wanted ids are never provided.
class TProvidedModels {
public:
  explicit TProvidedModels(const std::vector<std::u16string>& AWanted);
  // The set holds views into the object's own copies of the ids.
  TProvidedModels(const TProvidedModels&) = delete;
  TProvidedModels& operator=(const TProvidedModels&) = delete;

  // Whether AEntryID provides one of the wanted models.
  bool ProvidesAny(std::u16string_view AEntryID) const;
  // AEntryID is installed: every wanted model it provides counts as provided from now on.
  void AddInstalled(std::u16string_view AEntryID);
  // Whether an installed entry added so far provides AModelID, one of the wanted models.
  bool IsProvided(const std::u16string& AModelID) const { return fProvided.count(AModelID) != 0; }
  // Calls AFound with each wanted id (a std::u16string_view) that AEntryID provides until it
  // returns true (then true); an id may come more than once.
  template <class F> bool ForEachProvided(std::u16string_view AEntryID, F&& AFound) const;

private:
  std::vector<std::u16string> fWantedIDs;
  std::unordered_set<std::u16string_view> fWanted; // views into fWantedIDs
  std::vector<size_t> fLengths;                    // the distinct lengths of the wanted ids
  std::unordered_set<std::u16string> fProvided;
};

template <class F>
inline bool TProvidedModels::ForEachProvided(std::u16string_view AEntryID, F&& AFound) const {
  if (fWanted.empty())
    return false;
  if (fWanted.count(AEntryID) && AFound(AEntryID))
    return true;
  // A wanted id W is provided when W followed by ":latest" occurs in the entry: W is one of the
  // texts that end where a ":latest" begins.
  for (size_t at = AEntryID.find(kLatestTag); at != std::u16string_view::npos;
       at = AEntryID.find(kLatestTag, at + 1))
    for (const size_t length : fLengths) {
      if (length > at)
        break;
      const std::u16string_view candidate = AEntryID.substr(at - length, length);
      if (fWanted.count(candidate) && AFound(candidate))
        return true;
    }
  return false;
}

} // namespace kalvor
