#include "kalvor/install/OptionsPageXml.h"

#include "platform/Utf16.h"

#include <pugixml.hpp>

#include <cstring>

namespace kalvor {

namespace {

// Collects the document written as UTF-16; pugixml hands it over in pieces of whole units.
class TUtf16Writer final : public pugi::xml_writer {
public:
  explicit TUtf16Writer(size_t AReserveUnits) { fText.reserve(AReserveUnits); }
  void write(const void* AData, size_t ASize) override {
    const size_t units = ASize / sizeof(char16_t);
    const size_t at = fText.size();
    fText.resize(at + units);
    std::memcpy(fText.data() + at, AData, units * sizeof(char16_t));
  }
  std::u16string& Text() { return fText; }

private:
  std::u16string fText;
};

// Room for the fixed parts of the page beside its list.
constexpr size_t kFrameUnits = 512;

void Separator(pugi::xml_node AParent, const char* AText) {
  AParent.append_child(pugi::node_pcdata).set_value(AText);
}

// A document's text ends at its first NUL.
std::string_view UpToNul(std::string_view AText) {
  return AText.substr(0, AText.find('\0'));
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
  const std::string_view states = UpToNul(AText.States);
  list.append_attribute("states").set_value(states.data(), states.size());
  if (const std::string_view items = UpToNul(AText.EscapedItems); !items.empty())
    list.text().set(items.data(), items.size());
  Separator(page, "\r ");
  pugi::xml_node link = page.append_child("lbl");
  link.append_attribute("link").set_value(Utf16ToUtf8(AText.Link).c_str());
  link.append_attribute("name").set_value(Utf16ToUtf8(AText.LinkName).c_str());
  Separator(page, "\r");

  // Written as UTF-16 by pugixml itself: the list is not converted once more.
  TUtf16Writer writer(AText.States.size() + AText.EscapedItems.size() + AText.Title.size() +
                      AText.Link.size() + AText.LinkName.size() + kFrameUnits);
  // The item texts are escaped already (quotes too, which the page reader expects as &quot;
  // also in text); the fixed texts need none. No declaration, no layout of pugixml's own.
  document.save(writer, "",
                pugi::format_raw | pugi::format_no_declaration | pugi::format_no_escapes |
                    pugi::format_no_empty_element_tags,
                pugi::encoding_utf16);
  return std::move(writer.Text());
}

} // namespace kalvor
