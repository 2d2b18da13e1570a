// The entries of the options page's model list and the installed models each entry stands for.
// The page is drawn from them and the install flow uses them to tell which installed models the
// user could have unchecked. Pure reading of the engine's lists; nothing here talks to a server.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kalvor {

class TKalvorAIEngine;

struct TOptionsItem {
  std::u16string Text;           // the display name shown, not escaped
  bool Checked = false;          // shown checked: a model the entry stands for is installed
  std::vector<size_t> Installed; // indexes into InstalledModels of the models it stands for
};

// The catalogue rows in table order, then every installed model the catalogue does not cover.
std::vector<TOptionsItem> OptionsPageItems(TKalvorAIEngine& AEngine);

} // namespace kalvor
