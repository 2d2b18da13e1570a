#include "kalvor/install/OptionsItems.h"

#include "kalvor/models/Catalogue.h"
#include "kalvor/models/DisplayNames.h"
#include "kalvor/models/InstalledModels.h"
#include "kalvor/models/ModelMatch.h"
#include "kalvor/models/ModelTables.h"

#include "engine/Text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

namespace kalvor {

namespace {

// The host splits its answer at ";" and "|": a name shows them as their full-width forms, which
// look the same and separate nothing. A row keeps a text of its own only for such a name.
TOptionsRow Row(std::u16string_view AName, std::u16string_view AModelID, bool AChecked,
                TInstalledPositions AInstalled) {
  TOptionsRow row{AName, AModelID, {}, AChecked, std::move(AInstalled)};
  if (std::none_of(AName.begin(), AName.end(), [](char16_t c) { return c == u';' || c == u'|'; }))
    return row;
  row.Shown = AName;
  for (char16_t& c : row.Shown)
    if (c == u';')
      c = u'\uFF1B';
    else if (c == u'|')
      c = u'\uFF5C';
  return row;
}

// Whether two items show the same text. An open-addressed table of row numbers rather than a
// set of texts: a page of very many models is checked without a node per text.
bool AnySameText(const std::vector<TOptionsRow>& ARows) {
  size_t slots = 16;
  while (slots < 2 * ARows.size())
    slots *= 2;
  constexpr uint32_t kEmpty = UINT32_MAX;
  std::vector<uint32_t> table(slots, kEmpty);
  std::vector<size_t> hashes(ARows.size());
  const std::hash<std::u16string_view> hash;
  for (size_t i = 0; i < ARows.size(); ++i) {
    const std::u16string_view text = ARows[i].Text();
    hashes[i] = hash(text);
    for (size_t slot = hashes[i] & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
      const uint32_t other = table[slot];
      if (other == kEmpty) {
        table[slot] = static_cast<uint32_t>(i);
        break;
      }
      if (hashes[other] == hashes[i] && ARows[other].Text() == text)
        return true;
    }
  }
  return false;
}

// A text already on the page gets a number, so every item maps back to its own model.
void NumberRepeatedTexts(std::vector<TOptionsRow>& ARows) {
  if (!AnySameText(ARows))
    return;
  std::unordered_set<std::u16string> used;
  for (TOptionsRow& row : ARows) {
    if (used.emplace(row.Text()).second)
      continue;
    for (unsigned long n = 2;; ++n) {
      std::u16string numbered =
          std::u16string(row.Text()) + u" (" + IntToText(static_cast<long long>(n)) + u")";
      if (used.insert(numbered).second) {
        row.Shown = std::move(numbered);
        break;
      }
    }
  }
}

} // namespace

std::vector<TOptionsRow> OptionsPageRows(const std::vector<TInstalledModel>& AInstalled,
                                         bool AServerManagesModels) {
  const auto& installed = AInstalled;
  std::vector<TOptionsRow> rows;
  rows.reserve(std::size(KnownModels) + installed.size());
  if (!AServerManagesModels) {
    // Nothing can be installed from here: the page offers what the server has, each checked.
    for (size_t i = 0; i < installed.size(); ++i)
      rows.push_back(Row(installed[i].DisplayName, installed[i].ID, true, {i}));
    NumberRepeatedTexts(rows);
    return rows;
  }
  std::vector<std::u16string> rowIDs;
  // Keyed by views into the fixed table: an installed model's provided ids are looked up
  // without a string made for each.
  std::unordered_map<std::u16string_view, std::vector<size_t>> rowsOf;
  for (size_t at = 0; at < std::size(KnownModels); ++at) {
    const TKnownModel& known = KnownModels[at];
    rows.push_back(Row(known.DisplayName, known.ID, false, {}));
    rowIDs.push_back(known.ID);
    rowsOf[known.ID].push_back(at);
  }
  // Each installed model is looked at once for the rows it provides, not once per row.
  const TProvidedModels provides(rowIDs);
  std::vector<std::u16string_view> provided;
  for (size_t i = 0; i < installed.size(); ++i) {
    provided.clear();
    provides.ForEachProvided(installed[i].ID, [&](std::u16string_view AID) {
      if (std::find(provided.begin(), provided.end(), AID) == provided.end())
        provided.push_back(AID);
      return false;
    });
    for (const std::u16string_view id : provided) {
      const auto rowsOfID = rowsOf.find(id);
      if (rowsOfID == rowsOf.end())
        continue;
      for (const size_t at : rowsOfID->second) {
        TOptionsRow& row = rows[at];
        const TKnownModel& known = KnownModels[at];
        // An installed form of the row's model under the row's name is chosen as itself, so the
        // install flow leaves it in place.
        if (row.ModelID == known.ID && SameTextAscii(installed[i].DisplayName, known.DisplayName))
          row.ModelID = installed[i].ID;
        row.Installed.push_back(i);
      }
    }
  }
  // Checked exactly when the catalogue counts the row's model as installed: the same rule.
  for (TOptionsRow& row : rows)
    row.Checked = !row.Installed.empty();
  for (size_t i = 0; i < installed.size(); ++i)
    if (!IsKnownModel(installed[i].ID))
      rows.push_back(Row(installed[i].DisplayName, installed[i].ID, true, {i}));
  NumberRepeatedTexts(rows);
  return rows;
}

std::vector<TOptionsItem> OptionsPageItems(const std::vector<TInstalledModel>& AInstalled,
                                           bool AServerManagesModels) {
  std::vector<TOptionsRow> rows = OptionsPageRows(AInstalled, AServerManagesModels);
  std::vector<TOptionsItem> items;
  items.reserve(rows.size());
  for (TOptionsRow& row : rows)
    items.push_back({std::u16string(row.Text()), std::u16string(row.ModelID), row.Checked,
                     std::move(row.Installed)});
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
