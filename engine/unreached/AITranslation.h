// Unit AITranslation: the glossary record for one pair of languages, its XML element and its
// glossary-parameter text, and the module's list of glossaries released at unload. It never
// serialises or parses XML text itself; callers own the document.
// No export reaches this unit: it is part of the framework the host's engines share and stays
// with it, but the concrete engine never calls it (hence engine/unreached/). Not a live code path.
#pragma once

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

namespace kalvor {

// Parse options under which SaveToXML's text reads back: a child whose whole text is blanks
// keeps it (pugixml drops whitespace-only text by default). Line ends are normalised as XML
// demands, so a carriage return in a name comes back as a line feed; the "dict" text undoes that.
constexpr unsigned kGlossaryXMLParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

class TGlossary {
public:
  TGlossary() = default;
  virtual ~TGlossary() = default;
  TGlossary(const TGlossary&) = delete;
  TGlossary& operator=(const TGlossary&) = delete;

  const std::u16string& Name() const { return fName; }
  void SetName(const std::u16string& AValue) { fName = AValue; }
  const std::u16string& FromLang() const { return fFromLang; }
  void SetFromLang(const std::u16string& AValue) { fFromLang = AValue; }
  const std::u16string& ToLang() const { return fToLang; }
  void SetToLang(const std::u16string& AValue) { fToLang = AValue; }
  const std::u16string& ID() const { return fID; }
  void SetID(const std::u16string& AValue) { fID = AValue; }

  // The entries as a parameter-list text: carriage-return separated, an entry holding a
  // carriage return or '"' quoted. Setting it replaces every entry by the items of the text.
  std::u16string DictionaryText() const;
  void SetDictionaryText(const std::u16string& AValue);
  bool IsEmpty() const { return Dict.empty(); }

  // Appends a "glossary" element to AParentNode with name, id, fromlang, tolang (the last three
  // only when set) and dict children.
  void SaveToXML(pugi::xml_node AParentNode) const;
  // ANode is the glossary element itself. A missing child leaves its field (or the entries) as
  // they are; nothing is validated, and any tree, a null node included, is safe to pass.
  void LoadFromXML(pugi::xml_node ANode);

  // The entries for a translation request: ";" between entries, "," between term and
  // translation (every "=" becomes ","), an entry holding ";" or '"' quoted.
  std::u16string DictionaryForParams() const;

  // The entries in the order they were added, usually term=translation; duplicates are kept.
  std::vector<std::u16string> Dict;

private:
  std::u16string fName;
  std::u16string fID;
  std::u16string fFromLang;
  std::u16string fToLang;
};

using TGlossaryList = std::vector<std::unique_ptr<TGlossary>>;

// The module's glossaries, alive from load until ReleaseGlossaries. Host thread only.
TGlossaryList& Glossaries();
// Frees every glossary of the module's list, then the list's storage; the plug-in's unload MUST
// call it. Calling it again is harmless.
void ReleaseGlossaries();

} // namespace kalvor
