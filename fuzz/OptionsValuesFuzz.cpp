// Fuzz target: the options page's answer that the host hands back (SetOptsValues), against an
// engine whose installed models also come from the input, and the page drawn for those models,
// whose structure no model name may change. Neither sends anything to the server.
#include "FuzzBytes.h"
#include "FuzzCheck.h"

#include "engine/Text.h"
#include "kalvor/EngineSettings.h"
#include "kalvor/KalvorAIEngine.h"
#include "kalvor/install/OptionsItems.h"
#include "kalvor/models/DisplayNames.h"
#include "kalvor/models/ModelTables.h"
#include "platform/Utf16.h"
#include "support/EnginePeer.h"

#include <pugixml.hpp>

#include <algorithm>
#include <string_view>
#include <vector>

using namespace kalvor;

namespace {

std::vector<std::u16string> SplitText(std::u16string_view AText, char16_t ASeparator) {
  std::vector<std::u16string> pieces;
  if (AText.empty())
    return pieces;
  size_t start = 0;
  for (size_t at; (at = AText.find(ASeparator, start)) != std::u16string_view::npos; start = at + 1)
    pieces.emplace_back(AText.substr(start, at - start));
  pieces.emplace_back(AText.substr(start));
  return pieces;
}

// The model each item of the page stands for, from the rule rather than from the item itself: a
// catalogue row is the first installed model it covers under the row's name, else the row's id;
// an extra item is its installed model.
std::vector<std::u16string> ItemModels(const std::vector<TOptionsItem>& AItems,
                                       const std::vector<TInstalledModel>& AInstalled) {
  std::vector<std::u16string> models;
  for (size_t k = 0; k < AItems.size(); ++k) {
    if (k >= std::size(KnownModels)) {
      models.push_back(AInstalled[AItems[k].Installed.at(0)].ID);
      continue;
    }
    models.push_back(KnownModels[k].ID);
    for (const size_t i : AItems[k].Installed)
      if (SameTextAscii(AInstalled[i].DisplayName, KnownModels[k].DisplayName)) {
        models.back() = AInstalled[i].ID;
        break;
      }
  }
  return models;
}

// The documented choice: the items of the first "1=" entry, each the model of the page's item
// with that text, else an installed model by its display name, else a catalogue row by its
// display name, else the text itself.
std::vector<std::u16string> ExpectedSelection(const std::u16string& AValues,
                                              const std::vector<TOptionsItem>& AItems,
                                              const std::vector<TInstalledModel>& AInstalled) {
  std::u16string checked;
  for (const auto& entry : SplitText(AValues, u'|')) {
    const size_t equals = entry.find(u'=');
    if (equals != std::u16string::npos && entry.substr(0, equals) == u"1") {
      checked = entry.substr(equals + 1);
      break;
    }
  }
  const std::vector<std::u16string> itemModels = ItemModels(AItems, AInstalled);
  std::vector<std::u16string> selection;
  for (const auto& item : SplitText(checked, u';')) {
    const auto onPage = std::find_if(AItems.begin(), AItems.end(),
                                     [&](const TOptionsItem& AItem) { return AItem.Text == item; });
    const auto installed = std::find_if(AInstalled.begin(), AInstalled.end(), [&](const auto& m) {
      return SameTextAscii(m.DisplayName, item);
    });
    const auto known =
        std::find_if(std::begin(KnownModels), std::end(KnownModels),
                     [&](const auto& m) { return SameTextAscii(m.DisplayName, item); });
    if (onPage != AItems.end())
      selection.push_back(itemModels[static_cast<size_t>(onPage - AItems.begin())]);
    else if (installed != AInstalled.end())
      selection.push_back(installed->ID);
    else if (known != std::end(KnownModels))
      selection.push_back(known->ID);
    else
      selection.push_back(item);
  }
  return selection;
}

// The page parses as XML, and the model list is one text: the item texts joined by ";".
void CheckPage(TKalvorAIEngine& AEngine, int32_t ALang) {
  const std::u16string page = AEngine.GetOptsUI(ALang);
  std::u16string items;
  const auto list = OptionsPageItems(TEnginePeer(AEngine).Catalogue().Models(),
                                     TEnginePeer(AEngine).ServerManagesModels());
  for (size_t k = 0; k < list.size(); ++k) {
    const TOptionsItem& item = list[k];
    // No item text separates the host's answer, and each one is the text of one item only.
    FUZZ_CHECK(item.Text.find_first_of(u";|") == std::u16string::npos);
    for (size_t j = 0; j < k; ++j)
      FUZZ_CHECK(list[j].Text != item.Text);
    // A control character in a name is beyond what this page's XML can carry.
    if (std::any_of(item.Text.begin(), item.Text.end(), [](char16_t c) { return c < 32; }))
      return;
    items += (items.empty() ? u"" : u";") + item.Text;
  }
  const std::string text = Utf16ToUtf8(page);
  pugi::xml_document document;
  FUZZ_CHECK(document.load_buffer(text.data(), text.size()));
  const pugi::xml_node root = document.document_element();
  FUZZ_CHECK(std::string_view(root.name()) == "xml");
  FUZZ_CHECK(std::distance(root.begin(), root.end()) == 3);
  const pugi::xml_node mslist = root.child("mslist");
  FUZZ_CHECK(std::string_view(mslist.attribute("id").value()) == "1");
  FUZZ_CHECK(!mslist.first_child() || (mslist.first_child().type() == pugi::node_pcdata &&
                                       !mslist.first_child().next_sibling()));
  FUZZ_CHECK(mslist.text().get() == Utf16ToUtf8(items));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  // The lines before the first empty line are the ids of installed models, the rest is the text
  // the host hands back.
  const std::u16string input =
      fuzz::FuzzText(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  const size_t blank = input.find(u"\n\n");
  const std::u16string values = blank == std::u16string::npos ? input : input.substr(blank + 2);
  std::vector<TInstalledModel> installed;
  if (blank != std::u16string::npos) {
    TDisplayNames earlier;
    for (const auto& id : SplitText(std::u16string_view(input).substr(0, blank), u'\n')) {
      installed.push_back({id, earlier.NameFor(id)});
      earlier.Add(id, installed.back().DisplayName);
    }
  }

  TKalvorAIEngine engine(TKalvorEngineSettings{u"http://127.0.0.1:9/api", u"kalvor"});
  TEnginePeer(engine).SetInstalledModels(installed);
  CheckPage(engine, 9);
  CheckPage(engine, 7);
  FUZZ_CHECK(engine.SetOptsValues(values));
  FUZZ_CHECK(TEnginePeer(engine).SelectedModels() ==
             ExpectedSelection(values,
                               OptionsPageItems(TEnginePeer(engine).Catalogue().Models(),
                                                TEnginePeer(engine).ServerManagesModels()),
                               installed));
  // A second answer replaces the first.
  FUZZ_CHECK(engine.SetOptsValues(u"1="));
  FUZZ_CHECK(TEnginePeer(engine).SelectedModels().empty());
  return 0;
}
