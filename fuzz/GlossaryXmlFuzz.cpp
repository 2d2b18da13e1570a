// Fuzz target: a stored glossary element read into a glossary record, written back and read
// again, and the glossary parameter texts made from its entries.
#include "FuzzCheck.h"

#include "engine/ParamList.h"
#include "engine/Text.h"
#include "engine/unreached/AITranslation.h"

#include <sstream>
#include <vector>

using namespace kalvor;

namespace {

// What the XML line-end rule makes of a text written into a document and read again.
std::u16string XmlLineEnds(const std::u16string& AText) {
  return ReplaceAll(ReplaceAll(AText, u"\r\n", u"\n"), u"\r", u"\n");
}

void ReadBack(const TGlossary& AGlossary, TGlossary& AInto) {
  pugi::xml_document written;
  AGlossary.SaveToXML(written);
  std::ostringstream text;
  written.save(text, "", pugi::format_raw);
  pugi::xml_document read;
  const std::string saved = text.str();
  FUZZ_CHECK(read.load_buffer(saved.data(), saved.size(), kGlossaryXMLParseOptions));
  const pugi::xml_node element = read.child("glossary");
  FUZZ_CHECK(element);
  AInto.LoadFromXML(element);
}

void CheckRecord(const TGlossary& AGlossary) {
  TGlossary again;
  ReadBack(AGlossary, again);
  FUZZ_CHECK(again.Name() == XmlLineEnds(AGlossary.Name()));
  FUZZ_CHECK(again.ID() == XmlLineEnds(AGlossary.ID()));
  FUZZ_CHECK(again.FromLang() == XmlLineEnds(AGlossary.FromLang()));
  FUZZ_CHECK(again.ToLang() == XmlLineEnds(AGlossary.ToLang()));
  FUZZ_CHECK(again.Dict == AGlossary.Dict);

  // The entries through their own text form.
  TGlossary copy;
  copy.SetDictionaryText(AGlossary.DictionaryText());
  FUZZ_CHECK(copy.Dict == AGlossary.Dict);
  FUZZ_CHECK(copy.IsEmpty() == AGlossary.Dict.empty());
  const std::u16string params = AGlossary.DictionaryForParams();
  FUZZ_CHECK(!ContainsText(params, u"="));
  if (AGlossary.Dict.size() == 1 && !AGlossary.Dict[0].empty() &&
      !ContainsText(AGlossary.Dict[0], u";") && !ContainsText(AGlossary.Dict[0], u"\""))
    FUZZ_CHECK(params == ReplaceAll(AGlossary.Dict[0], u"=", u","));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  pugi::xml_document document;
  if (!document.load_buffer(AData, ASize, kGlossaryXMLParseOptions))
    return 0;
  std::vector<pugi::xml_node> elements = {document.document_element(), pugi::xml_node()};
  for (const pugi::xml_node node : document.children("glossary"))
    elements.push_back(node);
  for (const pugi::xml_node node : document.document_element().children("glossary"))
    elements.push_back(node);
  for (const pugi::xml_node node : elements) {
    TGlossary glossary;
    glossary.LoadFromXML(node);
    CheckRecord(glossary);
    // A record read over one that has fields keeps those the element lacks.
    TGlossary over;
    over.SetName(u"kept name");
    over.SetID(u"7");
    over.Dict = {u"kept=behalten"};
    over.LoadFromXML(node);
    FUZZ_CHECK(over.Name() == (node.child("name") ? glossary.Name() : u"kept name"));
    FUZZ_CHECK(over.ID() == (node.child("id") ? glossary.ID() : u"7"));
    if (!node.child("dict"))
      FUZZ_CHECK(over.Dict == std::vector<std::u16string>{u"kept=behalten"});
    CheckRecord(over);
  }
  return 0;
}
