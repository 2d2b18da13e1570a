/*
 * Turns the engine's XML page description into a title, a link and a list of items, and builds the
 * reply text for the chosen items. Item texts and check states come in two semicolon-separated
 * lists matched by position, so an empty entry has to keep its place.
 */
#include "OptionsPage.h"

#include <pugixml.hpp>

#include <sstream>

namespace kalvor::host {

namespace {

std::vector<std::string> Split(const std::string& AText, char ASeparator) {
  std::vector<std::string> parts;
  if (AText.empty())
    return parts;
  std::string part;
  std::istringstream in(AText);
  while (std::getline(in, part, ASeparator))
    parts.push_back(part);
  // getline gives no empty part after a final separator: "a;b;" yields "a" and "b", and the third,
  // empty part is added here.
  if (AText.back() == ASeparator)
    parts.emplace_back();
  return parts;
}

} // namespace

bool ParseOptionsPage(const std::string& AXml, TOptionsPage& APage) {
  pugi::xml_document document;
  if (!document.load_buffer(AXml.data(), AXml.size(), pugi::parse_default, pugi::encoding_utf8))
    return false;
  const pugi::xml_node root = document.child("xml");
  const pugi::xml_node list = root.child("mslist");
  if (!root || !list)
    return false;
  APage.Title = root.child("title").text().get();
  APage.Link = root.child("lbl").attribute("link").value();
  APage.LinkName = root.child("lbl").attribute("name").value();
  APage.Items.clear();
  for (const std::string& text : Split(list.text().get(), ';'))
    APage.Items.push_back({text, false});
  // Each state is "index=flag", counted from zero: "0=1;2=1" checks the first and third items. An
  // index past the last item is ignored.
  for (const std::string& state : Split(list.attribute("states").value(), ';')) {
    const size_t equals = state.find('=');
    if (equals == std::string::npos)
      continue;
    const size_t index = std::stoul(state.substr(0, equals));
    if (index < APage.Items.size())
      APage.Items[index].Checked = state.substr(equals + 1) == "1";
  }
  return true;
}

std::string ValuesText(const std::vector<std::string>& ACheckedTexts) {
  std::string values = "1=";
  for (size_t i = 0; i < ACheckedTexts.size(); ++i)
    values += (i ? ";" : "") + ACheckedTexts[i];
  return values;
}

} // namespace kalvor::host
