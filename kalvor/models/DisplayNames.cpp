#include "kalvor/models/DisplayNames.h"

#include "kalvor/models/InstalledModels.h"
#include "kalvor/models/ModelTables.h"

#include "engine/Text.h"
#include "kalvor/models/LatestTag.h"

namespace kalvor {

namespace {

// Each row under its id and its ":latest" form; the first row that names a key keeps it.
const std::unordered_map<std::u16string, const char16_t*>& KnownNames() {
  // A fixed table: a static destructor may free it, as nothing of the unload touches it, and a
  // library that is really unloaded leaves nothing behind.
  static const auto names = [] {
    std::unordered_map<std::u16string, const char16_t*> map;
    for (const auto& known : KnownModels) {
      const std::u16string key = AsciiUpperText(known.ID);
      map.emplace(key, known.DisplayName);
      map.emplace(AsciiUpperText(key + std::u16string(kLatestTag)), known.DisplayName);
    }
    return map;
  }();
  return names;
}

} // namespace

const char16_t* KnownDisplayName(std::u16string_view AModelID) {
  const auto& names = KnownNames();
  const auto found = names.find(AsciiUpperText(AModelID));
  return found == names.end() ? nullptr : found->second;
}

std::u16string GeneratedDisplayName(std::u16string_view AModelID) {
  if (AModelID.size() < 2)
    return std::u16string(AModelID);
  std::u16string name = ReplaceAll(AModelID, u":", u" ");
  name[0] = AsciiUpper(name[0]);
  return name;
}

std::u16string TDisplayNames::NameFor(std::u16string_view AModelID) const {
  if (const char16_t* known = KnownDisplayName(AModelID))
    return known;
  const auto earlier = fEarlier.find(AsciiUpperText(AModelID));
  if (earlier != fEarlier.end())
    return earlier->second;
  return GeneratedDisplayName(AModelID);
}

std::vector<TInstalledModel> NamedModels(std::vector<std::u16string> AIDs) {
  std::vector<TInstalledModel> models;
  models.reserve(AIDs.size());
  TDisplayNames earlier;
  for (std::u16string& id : AIDs) {
    std::u16string displayName = earlier.NameFor(id);
    earlier.Add(id, displayName);
    models.push_back({std::move(id), std::move(displayName)});
  }
  return models;
}

void TDisplayNames::Add(std::u16string_view AModelID, const std::u16string& ADisplayName) {
  if (!ADisplayName.empty())
    fEarlier.emplace(AsciiUpperText(AModelID), ADisplayName);
}

} // namespace kalvor
