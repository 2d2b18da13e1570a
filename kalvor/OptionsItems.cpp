#include "OptionsItems.h"

#include "KalvorAIEngine.h"
#include "ModelMatch.h"
#include "ModelTables.h"

#include "engine/Text.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

namespace kalvor {

namespace {

// The host splits its answer at ";" and "|": a name shows them as their full-width forms, which
// look the same and separate nothing.
std::u16string ShownText(std::u16string AName) {
  for (char16_t& c : AName)
    if (c == u';')
      c = u'\uFF1B';
    else if (c == u'|')
      c = u'\uFF5C';
  return AName;
}

// A text already on the page gets a number, so every item maps back to its own model.
std::u16string UniqueText(std::u16string AText, std::unordered_set<std::u16string>& AUsed) {
  if (AUsed.insert(AText).second)
    return AText;
  for (unsigned long n = 2;; ++n) {
    std::u16string numbered = AText + u" (" + IntToText(static_cast<long long>(n)) + u")";
    if (AUsed.insert(numbered).second)
      return numbered;
  }
}

} // namespace

std::vector<TOptionsItem> OptionsPageItems(TKalvorAIEngine& AEngine) {
  const auto& installed = AEngine.Catalogue().Models();
  std::vector<TOptionsItem> items;
  items.reserve(std::size(KnownModels) + installed.size());
  std::unordered_set<std::u16string> used;
  used.reserve(items.capacity());
  std::vector<std::u16string> rowIDs;
  std::unordered_map<std::u16string, std::vector<size_t>> rowsOf;
  for (size_t row = 0; row < std::size(KnownModels); ++row) {
    const TKnownModel& known = KnownModels[row];
    TOptionsItem item;
    item.Text = UniqueText(ShownText(known.DisplayName), used);
    item.ModelID = known.ID;
    items.push_back(std::move(item));
    rowIDs.push_back(known.ID);
    rowsOf[known.ID].push_back(row);
  }
  // Each installed model is looked at once for the rows it provides, not once per row.
  const TProvidedModels rows(rowIDs);
  std::vector<std::u16string> provided;
  for (size_t i = 0; i < installed.size(); ++i) {
    provided.clear();
    rows.ForEachProvided(installed[i].ID, [&](const std::u16string& AID) {
      if (std::find(provided.begin(), provided.end(), AID) == provided.end())
        provided.push_back(AID);
      return false;
    });
    for (const std::u16string& id : provided)
      for (const size_t row : rowsOf[id]) {
        TOptionsItem& item = items[row];
        const TKnownModel& known = KnownModels[row];
        // An installed form of the row's model under the row's name is chosen as itself, so the
        // install flow leaves it in place.
        if (item.ModelID == known.ID && SameTextAscii(installed[i].DisplayName, known.DisplayName))
          item.ModelID = installed[i].ID;
        item.Installed.push_back(i);
      }
  }
  // Checked exactly when the catalogue counts the row's model as installed: the same rule.
  for (TOptionsItem& item : items)
    item.Checked = !item.Installed.empty();
  for (size_t i = 0; i < installed.size(); ++i)
    if (!IsKnownModel(installed[i].ID))
      items.push_back(
          {UniqueText(ShownText(installed[i].DisplayName), used), installed[i].ID, true, {i}});
  return items;
}

} // namespace kalvor
