// Display names of model ids: a catalogue row's own name, else the name an earlier entry with the
// same id (ASCII case aside) was given, else the id with its first letter upper-cased and every
// ":" turned into a space. Lookups are hashed, so naming a long list takes linear time.
#pragma once

#include "platform/AsciiCase.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kalvor {

// The catalogue row's display name for AModelID or its ":latest" form, or nullptr.
const char16_t* KnownDisplayName(std::u16string_view AModelID);

// The name generated from the id alone.
std::u16string GeneratedDisplayName(std::u16string_view AModelID);

// The names of the entries of one list, in the order they are added.
class TDisplayNames {
public:
  // The display name for AModelID given the entries added so far.
  std::u16string NameFor(std::u16string_view AModelID) const;
  // Records an entry; the first non-empty name of an id is the one later entries reuse.
  void Add(std::u16string_view AModelID, const std::u16string& ADisplayName);

private:
  std::unordered_map<std::u16string, std::u16string> fEarlier; // upper-cased id -> name
};

struct TInstalledModel;

// The entries of a listing in answer order, each named seeing the entries before it.
std::vector<TInstalledModel> NamedModels(std::vector<std::u16string> AIDs);

} // namespace kalvor
