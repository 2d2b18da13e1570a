#include "kalvor/install/OptionsPageXml.h"

#include "platform/Utf16.h"

#include <pugixml.hpp>

namespace kalvor {

namespace {

// Collects the written document; pugixml hands it over in pieces.
class TStringWriter final : public pugi::xml_writer {
public:
  void write(const void* AData, size_t ASize) override {
    fText.append(static_cast<const char*>(AData), ASize);
  }
  std::string& Text() { return fText; }

private:
  std::string fText;
};

void Separator(pugi::xml_node AParent, const char* AText) {
  AParent.append_child(pugi::node_pcdata).set_value(AText);
}

} // namespace

std::u16string OptionsPageXml(const TOptionsPageText& AText) {
  pugi::xml_document document;
  pugi::xml_node page = document.append_child("xml");
  Separator(page, "\r ");
  page.append_child("title").text().set(Utf16ToUtf8(AText.Title).c_str());
  Separator(page, "\r ");
  pugi::xml_node list = page.append_child("mslist");
  list.append_attribute("id").set_value("1");
  list.append_attribute("bottomoffset").set_value("21");
  list.append_attribute("states").set_value(Utf16ToUtf8(AText.States).c_str());
  if (!AText.EscapedItems.empty())
    list.text().set(Utf16ToUtf8(AText.EscapedItems).c_str());
  Separator(page, "\r ");
  pugi::xml_node link = page.append_child("lbl");
  link.append_attribute("link").set_value(Utf16ToUtf8(AText.Link).c_str());
  link.append_attribute("name").set_value(Utf16ToUtf8(AText.LinkName).c_str());
  Separator(page, "\r");

  TStringWriter writer;
  // The item texts are escaped already (quotes too, which the page reader expects as &quot;
  // also in text); the fixed texts need none. No declaration, no layout of pugixml's own.
  document.save(writer, "",
                pugi::format_raw | pugi::format_no_declaration | pugi::format_no_escapes |
                    pugi::format_no_empty_element_tags,
                pugi::encoding_utf8);
  return Utf8ToUtf16(writer.Text());
}

} // namespace kalvor
