// The options page: the XML description of the model list and the user's choice.
#include "KalvorAIEngine.h"
#include "LocalizedText.h"
#include "ModelTables.h"
#include "OptionsItems.h"

#include "engine/Text.h"

namespace kalvor {

namespace {

constexpr char16_t kOptionsListName[] = u"1"; // the list's id on the page

// Display names of installed models come from the server; escaped, a name cannot change the
// page's structure.
void AppendXmlEscaped(std::u16string& AOut, std::u16string_view AText) {
  for (const char16_t c : AText) {
    switch (c) {
    case u'&':
      AOut += u"&amp;";
      break;
    case u'<':
      AOut += u"&lt;";
      break;
    case u'>':
      AOut += u"&gt;";
      break;
    case u'"':
      AOut += u"&quot;";
      break;
    default:
      AOut += c;
    }
  }
}

// The parts of AText between the separators; an empty text has no parts.
std::vector<std::u16string_view> SplitAt(std::u16string_view AText, char16_t ASeparator) {
  std::vector<std::u16string_view> parts;
  if (AText.empty())
    return parts;
  size_t start = 0;
  for (;;) {
    const size_t at = AText.find(ASeparator, start);
    parts.push_back(AText.substr(start, at == std::u16string_view::npos ? at : at - start));
    if (at == std::u16string_view::npos)
      return parts;
    start = at + 1;
  }
}

} // namespace

std::u16string TKalvorAIEngine::GetOptsUI(int32_t ALang) {
  std::u16string items;
  std::u16string states;
  const auto list = OptionsPageItems(*this);
  for (size_t i = 0; i < list.size(); ++i) {
    if (!items.empty())
      items += u';';
    AppendXmlEscaped(items, list[i].Text);
    if (!states.empty())
      states += u';';
    states += IntToText(static_cast<long long>(i));
    states += list[i].Checked ? u"=1" : u"=0";
  }
  std::u16string page = u"<xml>\r <title>";
  page += LocalizedText(ALang, kTextOptionsTitle);
  page += u"</title>\r <mslist id=\"1\" bottomoffset=\"21\" states=\"";
  page += states;
  page += u"\">";
  page += items;
  page += u"</mslist>\r <lbl link=\"";
  page += LocalizedText(ALang, kTextHelpURL);
  page += u"\" name=\"";
  page += LocalizedText(ALang, kTextMoreModels);
  page += u"\"></lbl>\r</xml>";
  return page;
}

bool TKalvorAIEngine::SetOptsValues(const std::u16string& Value) {
  std::u16string_view checked;
  for (const std::u16string_view line : SplitAt(Value, u'|')) {
    const size_t equals = line.find(u'=');
    if (equals != std::u16string_view::npos && line.substr(0, equals) == kOptionsListName) {
      checked = line.substr(equals + 1);
      break;
    }
  }
  fSelectedModels.clear();
  for (const std::u16string_view item : SplitAt(checked, u';'))
    fSelectedModels.push_back(ModelIDFromDisplayName(std::u16string(item)));
  return true;
}

std::u16string TKalvorAIEngine::ModelIDFromDisplayName(const std::u16string& AText) {
  // Installed models first, so a checked catalogue item whose model is installed maps to that
  // model's own id and the install flow leaves it in place.
  for (const auto& entry : fCatalogue.Models())
    if (SameTextAscii(entry.DisplayName, AText))
      return entry.ID;
  for (const auto& known : KnownModels)
    if (SameTextAscii(known.DisplayName, AText))
      return known.ID;
  return AText;
}

} // namespace kalvor
