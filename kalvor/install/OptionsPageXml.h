// The options page's XML document, built as a document (pugixml) rather than pasted together:
// the title, the model list with its items' states, the link to more models, separated by the
// line breaks the host's page reader expects. Nothing here knows which models there are.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

struct TOptionsPageText {
  std::u16string_view Title;
  std::string_view States;       // "0=1;1=0;...", UTF-8
  std::string_view EscapedItems; // the item texts joined with ";", already XML-escaped, UTF-8
  std::u16string_view Link;
  std::u16string_view LinkName;
};

// <xml>\r <title>..</title>\r <mslist id="1" bottomoffset="21" states="..">..</mslist>\r
// <lbl link=".." name=".."></lbl>\r</xml>
std::u16string OptionsPageXml(const TOptionsPageText& AText);

} // namespace kalvor
