// The options page the engine describes, read back into its list items and check states.
#pragma once

#include <string>
#include <vector>

namespace kalvor::host {

struct TOptionsItem {
  std::string Text;
  bool Checked = false;
};

struct TOptionsPage {
  std::string Title;
  std::vector<TOptionsItem> Items;
  std::string LinkName;
  std::string Link;
};

// False when the description is not the expected XML.
bool ParseOptionsPage(const std::string& AXml, TOptionsPage& APage);

// The values text that returns the checked item texts of list 1 to the engine.
std::string ValuesText(const std::vector<std::string>& ACheckedTexts);

} // namespace kalvor::host
