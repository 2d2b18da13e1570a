#include "OptionsItems.h"

#include "KalvorAIEngine.h"
#include "ModelMatch.h"
#include "ModelTables.h"

#include <iterator>

namespace kalvor {

std::vector<TOptionsItem> OptionsPageItems(TKalvorAIEngine& AEngine) {
  const auto& installed = AEngine.Catalogue().Models();
  std::vector<TOptionsItem> items;
  items.reserve(std::size(KnownModels) + installed.size());
  for (const auto& known : KnownModels) {
    TOptionsItem item;
    item.Text = known.DisplayName;
    item.Checked = AEngine.IsModelInstalled(known.ID);
    for (size_t i = 0; i < installed.size(); ++i)
      if (EntryProvidesModel(installed[i].ID, known.ID))
        item.Installed.push_back(i);
    items.push_back(std::move(item));
  }
  for (size_t i = 0; i < installed.size(); ++i)
    if (!IsKnownModel(installed[i].ID))
      items.push_back({installed[i].DisplayName, true, {i}});
  return items;
}

} // namespace kalvor
