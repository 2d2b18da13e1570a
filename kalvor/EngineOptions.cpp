// The engine's options-page operations: the page's XML (items from install/OptionsItems.h), the
// user's choice read back, and the install flow run on that choice.
#include "kalvor/EngineParts.h"
#include "kalvor/KalvorAIEngine.h"
#include "kalvor/install/LocalizedText.h"
#include "kalvor/install/OptionsItems.h"
#include "kalvor/install/OptionsPageXml.h"

#include "engine/Text.h"
#include "platform/Utf16.h"

#include <iterator>
#include <unordered_map>

namespace kalvor {

namespace {

constexpr char16_t kOptionsListName[] = u"1"; // the list's id on the page

// Display names of installed models come from the server; escaped, a name cannot change the
// page's structure. Written as UTF-8, the form the page's document takes it in.
void AppendXmlEscaped(std::string& AOut, std::u16string_view AText) {
  // Runs without a character to escape go in whole: nearly every name is one such run.
  size_t start = 0;
  for (size_t at = 0; at < AText.size(); ++at) {
    const char* escaped = nullptr;
    switch (AText[at]) {
    case u'&':
      escaped = "&amp;";
      break;
    case u'<':
      escaped = "&lt;";
      break;
    case u'>':
      escaped = "&gt;";
      break;
    case u'"':
      escaped = "&quot;";
      break;
    default:
      continue;
    }
    AppendUtf8(AOut, AText.substr(start, at - start));
    AOut += escaped;
    start = at + 1;
  }
  AppendUtf8(AOut, AText.substr(start));
}

// Without a string made per number: a page lists every installed model.
void AppendNumber(std::string& AOut, size_t ANumber) {
  char digits[24];
  size_t at = std::size(digits);
  do {
    digits[--at] = static_cast<char>('0' + ANumber % 10);
    ANumber /= 10;
  } while (ANumber);
  AOut.append(digits + at, std::size(digits) - at);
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
  std::string items;
  std::string states;
  const auto list = OptionsPageRows(fParts->Catalogue.Models(), ServerManagesModels());
  size_t textUnits = 0;
  for (const TOptionsRow& row : list)
    textUnits += row.Text().size() + 1;
  items.reserve(textUnits + textUnits / 8);
  states.reserve(list.size() * 10);
  for (size_t i = 0; i < list.size(); ++i) {
    if (!items.empty())
      items += ';';
    AppendXmlEscaped(items, list[i].Text());
    if (!states.empty())
      states += ';';
    AppendNumber(states, i);
    states += list[i].Checked ? "=1" : "=0";
  }
  const std::u16string title = LocalizedText(ALang, kTextOptionsTitle);
  const std::u16string link = LocalizedText(ALang, kTextHelpURL);
  const std::u16string linkName = LocalizedText(ALang, kTextMoreModels);
  return OptionsPageXml({title, states, items, link, linkName});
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
  // Until the whole answer is read, no choice stands: a half-read one would have the install
  // flow delete the models the rest of the answer kept.
  fParts->Install.SpoilChoice();
  const std::vector<std::u16string_view> parts = SplitAt(checked, u';');
  if (parts.empty()) {
    fParts->Install.Choose({});
    return true;
  }
  // Built once for the whole answer, so a long answer against a long list takes linear time.
  std::unordered_map<std::u16string, std::u16string> itemModels;
  for (TOptionsItem& item : OptionsPageItems(fParts->Catalogue.Models(), ServerManagesModels()))
    itemModels.emplace(std::move(item.Text), std::move(item.ModelID));
  const TModelIDsByName byName(fParts->Catalogue.Models());
  std::vector<std::u16string> selected;
  selected.reserve(parts.size());
  for (const std::u16string_view part : parts) {
    std::u16string text(part);
    const auto item = itemModels.find(text);
    selected.push_back(item != itemModels.end() ? item->second : byName.ModelID(text));
  }
  fParts->Install.Choose(std::move(selected));
  return true;
}

// ConfigurePython is the host's name for the install flow; it stays as the host spells it.
bool TKalvorAIEngine::ConfigurePython() {
  if (!HasUsableServerAddress())
    return false;
  const TInstallFlow::TResult result =
      fParts->Install.Run(OptionsPageItems(fParts->Catalogue.Models(), ServerManagesModels()));
  SetLastError(result.Failure);
  return result.Done;
}

} // namespace kalvor
