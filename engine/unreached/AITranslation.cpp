#include "engine/unreached/AITranslation.h"

#include "engine/DelimitedText.h"
#include "engine/ParamList.h"
#include "engine/Text.h"
#include "platform/Utf16.h"

namespace kalvor {

namespace {

constexpr char16_t kEntrySeparator = u'\r';
constexpr char16_t kParamsSeparator = u';';

void AppendTextChild(pugi::xml_node AParent, const char* AName, const std::u16string& AText) {
  pugi::xml_node child = AParent.append_child(AName);
  // An empty text gets no text node at all, so the element is written as <name />.
  if (!AText.empty())
    child.text().set(Utf16ToUtf8(AText).c_str());
}

// The first child of that name, read into AField; without one the field keeps its value.
void ReadTextChild(pugi::xml_node ANode, const char* AName, std::u16string& AField) {
  const pugi::xml_node child = ANode.child(AName);
  if (child)
    AField = Utf8ToUtf16(child.text().get());
}

// Entries saved with carriage-return separators come back as separate entries whatever line
// ends the stored text holds, and a CR LF pair never yields an empty entry.
std::u16string OneLineEnd(const std::u16string& AText) {
  return ReplaceAll(ReplaceAll(AText, u"\r\n", u"\r"), u"\n", u"\r");
}

} // namespace

std::u16string TGlossary::DictionaryText() const {
  return DelimitedText(Dict, kEntrySeparator);
}

void TGlossary::SetDictionaryText(const std::u16string& AValue) {
  Dict = ParamList(AValue)->Items();
}

void TGlossary::SaveToXML(pugi::xml_node AParentNode) const {
  pugi::xml_node glossary = AParentNode.append_child("glossary");
  AppendTextChild(glossary, "name", fName);
  if (!fID.empty())
    AppendTextChild(glossary, "id", fID);
  if (!fFromLang.empty())
    AppendTextChild(glossary, "fromlang", fFromLang);
  if (!fToLang.empty())
    AppendTextChild(glossary, "tolang", fToLang);
  AppendTextChild(glossary, "dict", DictionaryText());
}

void TGlossary::LoadFromXML(pugi::xml_node ANode) {
  ReadTextChild(ANode, "name", fName);
  ReadTextChild(ANode, "id", fID);
  ReadTextChild(ANode, "fromlang", fFromLang);
  ReadTextChild(ANode, "tolang", fToLang);
  const pugi::xml_node dict = ANode.child("dict");
  if (dict)
    SetDictionaryText(OneLineEnd(Utf8ToUtf16(dict.text().get())));
}

std::u16string TGlossary::DictionaryForParams() const {
  // The separator is an argument, not list state, so nothing can be left switched to ";".
  return ReplaceAll(DelimitedText(Dict, kParamsSeparator), u"=", u",");
}

namespace {
// Owned by the module's load and unload, never by a static destructor, so the list is torn down
// once, in the one order of the module's teardown, whichever way the process ends.
TGlossaryList* gGlossaries = nullptr;
} // namespace

TGlossaryList& Glossaries() {
  if (!gGlossaries)
    gGlossaries = new TGlossaryList;
  return *gGlossaries;
}

void ReleaseGlossaries() {
  if (!gGlossaries)
    return;
  // Glossaries first, in list order, then the list's own storage.
  for (auto& glossary : *gGlossaries)
    glossary.reset();
  delete gGlossaries;
  gGlossaries = nullptr;
}

} // namespace kalvor
