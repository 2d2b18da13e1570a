// The entries of the options page's model list and the installed models each entry stands for.
// The page is drawn from them, SetOptsValues maps the host's answer back through them and the
// install flow uses them to tell which installed models the user could have unchecked. Pure
// reading of the engine's lists; nothing here talks to a server.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace kalvor {

class TKalvorAIEngine;

struct TOptionsItem {
  // The display name as shown: never holds ";" or "|", which separate the host's answer, and no
  // two items have the same text. Not escaped for XML.
  std::u16string Text;
  std::u16string ModelID;        // the model that checking this item chooses
  bool Checked = false;          // shown checked: a model the entry stands for is installed
  std::vector<size_t> Installed; // indexes into InstalledModels of the models it stands for
};

// The catalogue rows in table order, then every installed model the catalogue does not cover.
std::vector<TOptionsItem> OptionsPageItems(TKalvorAIEngine& AEngine);

struct TInstalledModel;

// The model a text of the host's answer that is no item text stands for (a model id, an older
// page's name): an installed model's display name, else a catalogue row's display name (ASCII
// case aside), else the text itself. Hashed once, so every lookup takes constant time.
class TModelIDsByName {
public:
  explicit TModelIDsByName(const std::vector<TInstalledModel>& AInstalled);
  std::u16string ModelID(const std::u16string& AText) const;

private:
  std::unordered_map<std::u16string, std::u16string> fInstalled; // upper-cased name -> first id
};

} // namespace kalvor
