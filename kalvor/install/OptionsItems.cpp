#include "kalvor/install/OptionsItems.h"

#include "kalvor/models/Catalogue.h"
#include "kalvor/models/DisplayNames.h"
#include "kalvor/models/InstalledModels.h"
#include "kalvor/models/ModelMatch.h"
#include "kalvor/models/ModelTables.h"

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

// Whether two items show the same text. The texts' hashes are sorted rather than the texts put
// into a set: a page of very many models is checked without a node per text.
bool AnySameText(const std::vector<TOptionsItem>& AItems) {
  std::vector<std::pair<size_t, size_t>> hashes; // hash, item
  hashes.reserve(AItems.size());
  const std::hash<std::u16string_view> hash;
  for (size_t i = 0; i < AItems.size(); ++i)
    hashes.emplace_back(hash(AItems[i].Text), i);
  std::sort(hashes.begin(), hashes.end());
  for (size_t k = 1; k < hashes.size(); ++k)
    if (hashes[k].first == hashes[k - 1].first &&
        AItems[hashes[k].second].Text == AItems[hashes[k - 1].second].Text)
      return true;
  return false;
}

// A text already on the page gets a number, so every item maps back to its own model.
void NumberRepeatedTexts(std::vector<TOptionsItem>& AItems) {
  if (!AnySameText(AItems))
    return;
  std::unordered_set<std::u16string> used;
  for (TOptionsItem& item : AItems) {
    if (used.insert(item.Text).second)
      continue;
    for (unsigned long n = 2;; ++n) {
      std::u16string numbered = item.Text + u" (" + IntToText(static_cast<long long>(n)) + u")";
      if (used.insert(numbered).second) {
        item.Text = std::move(numbered);
        break;
      }
    }
  }
}

} // namespace

std::vector<TOptionsItem> OptionsPageItems(const std::vector<TInstalledModel>& AInstalled,
                                           bool AServerManagesModels) {
  const auto& installed = AInstalled;
  std::vector<TOptionsItem> items;
  items.reserve(std::size(KnownModels) + installed.size());
  if (!AServerManagesModels) {
    // Nothing can be installed from here: the page offers what the server has, each checked.
    for (size_t i = 0; i < installed.size(); ++i)
      items.push_back({ShownText(installed[i].DisplayName), installed[i].ID, true, {i}});
    NumberRepeatedTexts(items);
    return items;
  }
  std::vector<std::u16string> rowIDs;
  std::unordered_map<std::u16string, std::vector<size_t>> rowsOf;
  for (size_t row = 0; row < std::size(KnownModels); ++row) {
    const TKnownModel& known = KnownModels[row];
    TOptionsItem item;
    item.Text = ShownText(known.DisplayName);
    item.ModelID = known.ID;
    items.push_back(std::move(item));
    rowIDs.push_back(known.ID);
    rowsOf[known.ID].push_back(row);
  }
  // Each installed model is looked at once for the rows it provides, not once per row.
  const TProvidedModels rows(rowIDs);
  std::vector<std::u16string_view> provided;
  for (size_t i = 0; i < installed.size(); ++i) {
    provided.clear();
    rows.ForEachProvided(installed[i].ID, [&](std::u16string_view AID) {
      if (std::find(provided.begin(), provided.end(), AID) == provided.end())
        provided.push_back(AID);
      return false;
    });
    for (const std::u16string_view id : provided)
      for (const size_t row : rowsOf[std::u16string(id)]) {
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
      items.push_back({ShownText(installed[i].DisplayName), installed[i].ID, true, {i}});
  NumberRepeatedTexts(items);
  return items;
}

TModelIDsByName::TModelIDsByName(const std::vector<TInstalledModel>& AInstalled) {
  for (const auto& entry : AInstalled)
    fInstalled.emplace(AsciiUpperText(entry.DisplayName), entry.ID);
}

std::u16string TModelIDsByName::ModelID(const std::u16string& AText) const {
  // Installed models first, so a catalogue name whose model is installed maps to that model's own
  // id and the install flow leaves it in place.
  const auto installed = fInstalled.find(AsciiUpperText(AText));
  if (installed != fInstalled.end())
    return installed->second;
  for (const auto& known : KnownModels)
    if (SameTextAscii(known.DisplayName, AText))
      return known.ID;
  return AText;
}

} // namespace kalvor
