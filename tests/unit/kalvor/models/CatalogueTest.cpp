/*
 * Checks how model ids are named for display, matched to a request, recognised as installed or
 * able to read images, and how changes to the installed list show in later lookups. The fixture's
 * tests put a list into an engine through the test peer and then ask the engine, the peer or the
 * catalogue itself. That list is the state the cases share, so each case has to set it before it
 * asks. The tests at the end need no engine: they name whole listings at once and compare the
 * result with a slow, literal form of the naming rules or with fixed names.
 */
#include "engine/Text.h"
#include "kalvor/EngineSettings.h"
#include "kalvor/KalvorAIEngine.h"
#include "kalvor/models/DisplayNames.h"
#include "kalvor/models/ModelTables.h"
#include "platform/Utf16.h"
#include "support/EnginePeer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kalvor {
namespace {

// An engine whose installed-model list a test sets directly; it never reaches a server.
class CatalogueTest : public ::testing::Test {
protected:
  TKalvorAIEngine Engine{TKalvorEngineSettings{u"http://127.0.0.1:9/api", u"kalvor"}};

  // Swaps in a new list under the engine's own display names. These are worked out before the list
  // is replaced, so a name from the previous list can still be reused for the same id.
  void Install(std::initializer_list<const char16_t*> AIDs) {
    TEnginePeer peer(Engine);
    std::vector<TInstalledModel> models;
    for (const char16_t* id : AIDs)
      models.push_back({id, peer.ModelDisplayName(id)});
    peer.SetInstalledModels(std::move(models));
    peer.SetModelsListed(true);
  }
};

// A catalogue row gives its name whatever the case of the id and with or without ":latest".
// Otherwise the name is made from the id: the colon becomes a space and an ASCII first letter is
// capitalised, so mistral-nemo:12b reads "Mistral-nemo 12b". An id of one letter and one that
// starts with a non-ASCII letter stay as they are.
TEST_F(CatalogueTest, DisplayNames) {
  struct TCase {
    const char16_t* ID;
    const char16_t* Name;
  } cases[] = {
      {u"llama3.2:latest", u"Llama 3.2"},
      {u"LLAMA3.2", u"Llama 3.2"},
      {u"deepseek-r1:8b", u"DeepSeek R1 4.9Gb"},
      {u"gemma", u"Gemma"},
      {u"mistral-nemo:12b", u"Mistral-nemo 12b"},
      {u"mistral-nemo:latest", u"Mistral-nemo latest"},
      {u"qwen2:7b-instruct", u"Qwen2 7b-instruct"},
      {u"x", u"x"},
      {u"", u""},
      {u"\u00E4bc", u"\u00E4bc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.ID));
    EXPECT_EQ(TEnginePeer(Engine).ModelDisplayName(c.ID), c.Name);
  }
}

// The installed entry is found although the case of the id differs, and its name could not have
// been made from the id.
TEST_F(CatalogueTest, InstalledDisplayNameWinsOverGenerated) {
  TEnginePeer(Engine).SetInstalledModels({{u"custom:1", u"My Model"}});
  EXPECT_EQ(TEnginePeer(Engine).ModelDisplayName(u"CUSTOM:1"), u"My Model");
}

TEST_F(CatalogueTest, ResolveModel) {
  struct TCase {
    // The arrays behind these lists live as long as the cases table, because they are created in
    // its declaration. Storing such a list elsewhere would not keep its array alive.
    std::initializer_list<const char16_t*> Installed;
    // The steps run from strict to loose. First comes the id itself, where a missing tag and
    // ":latest" are the same, then the same name under another tag, then an installed name
    // contained in the request. "my-llama3.2-tuned" contains both llama3 and llama3.2, and the
    // longer one wins; for "oddity", odd:2 and odd:3 tie and the earlier is taken.
    const char16_t* Requested;
    // With nothing related installed, the choice is not simply the first entry: for phi3,
    // llama3.1:latest is preferred to the codellama:latest before it. Where no such model exists,
    // the first entry is used, as for mixtral, and an empty list gives a fixed name that need not
    // be installed.
    const char16_t* Resolved;
  } cases[] = {
      // The same name under another tag comes before a name the request merely contains.
      {{u"mistral-nemo:latest", u"llama3:latest", u"llama3.2:1b"}, u"llama3.2", u"llama3.2:1b"},
      {{u"llama3:latest", u"llama3.2:latest"}, u"llama3.2", u"llama3.2:latest"},
      {{u"qwen2.5:7b", u"qwen2.5-coder:7b"}, u"qwen2.5-coder", u"qwen2.5-coder:7b"},
      {{u"llama3.2:1b", u"llama3.2:3b"}, u"llama3.2:8b", u"llama3.2:1b"},
      {{u"llama3.2:1b", u"llama3.2:3b"}, u"llama3.2:3b", u"llama3.2:3b"},
      {{u"llama3.2"}, u"llama3.2:latest", u"llama3.2"},
      // Of the names the request contains, the longest; list order among equals.
      {{u"llama3:latest", u"llama3.2:latest"}, u"my-llama3.2-tuned", u"llama3.2:latest"},
      {{u"qwen2.5:7b", u"qwen2.5-coder:7b"}, u"qwen2.5-coder-instruct", u"qwen2.5-coder:7b"},
      {{u"x:1", u"odd:2", u"odd:3"}, u"oddity", u"odd:2"},
      {{u"llama3.2:latest"}, u"llama3.2", u"llama3.2:latest"},
      {{u"codellama:latest", u"llama3.1:latest"}, u"phi3", u"llama3.1:latest"},
      {{u"phi3"}, u"phi3", u"phi3"},
      {{u"qwen2:7b", u"solar:latest"}, u"mixtral", u"qwen2:7b"},
      {{u"x:1", u"odd:2"}, u"odd", u"odd:2"},
      {{}, u"anything", u"llama3.2"},
      {{}, u"", u"llama3.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Requested));
    Install(c.Installed);
    EXPECT_EQ(Engine.ResolveModel(c.Requested), c.Resolved);
  }
}

TEST_F(CatalogueTest, VisionModels) {
  // Any id containing llava counts, in any case, but moondream only under a fitting tag: 1.8b is
  // refused.
  for (const char16_t* yes : {u"moondream:latest", u"LLaVA-phi3", u"llava:13b", u"bakllava"})
    EXPECT_TRUE(Engine.SupportsVision(yes)) << Utf16ToUtf8(yes);
  for (const char16_t* no : {u"moondream:1.8b", u"llama3.2-vision:11b", u"llav", u""})
    EXPECT_FALSE(Engine.SupportsVision(no)) << Utf16ToUtf8(no);

  Install({u"llava:13b", u"moondream:latest"});
  EXPECT_EQ(TEnginePeer(Engine).ResolveVisionModel(u"moondream"), u"moondream:latest");
  // The requested model is not installed, so the vision model that is installed takes its place,
  // ahead of the fixed name used for an empty list.
  EXPECT_EQ(TEnginePeer(Engine).ResolveVisionModel(u"llama3.2-vision"), u"llava:13b");
  EXPECT_EQ(TEnginePeer(Engine).ResolveVisionModel(u"llava:13b"), u"llava:13b");
  Install({});
  EXPECT_EQ(TEnginePeer(Engine).ResolveVisionModel(u"moondream"), u"llama3.2-vision");
  EXPECT_EQ(TEnginePeer(Engine).ResolveVisionModel(u""), u"llama3.2-vision");
}

TEST_F(CatalogueTest, InstalledAndKnownChecks) {
  EXPECT_TRUE(IsKnownModel(u"mistral-nemo:latest"));
  EXPECT_TRUE(IsKnownModel(u"llama"));
  EXPECT_FALSE(IsKnownModel(u"qwen2:7b"));
  Install({u"llama3.2:latest"});
  EXPECT_TRUE(TEnginePeer(Engine).IsModelInstalled(u"llama3.2"));
  EXPECT_TRUE(TEnginePeer(Engine).IsModelInstalled(u"llama3.2:latest"));
  Install({u"llama3.2:1b"});
  // Stricter than ResolveModel, which would accept llama3.2:1b for this request: another tag means
  // that the wanted model is still to be installed.
  EXPECT_FALSE(TEnginePeer(Engine).IsModelInstalled(u"llama3.2"));
  Install({});
  EXPECT_FALSE(TEnginePeer(Engine).IsModelInstalled(u""));
}

TEST_F(CatalogueTest, ModelSelectionLists) {
  EXPECT_EQ(Engine.SupportedModelIDs(), u"");
  EXPECT_EQ(Engine.SupportedModelNames(), u"");
  Install({u"a:latest", u"b", u"llama3.2:latest"});
  // Ids and names are two separate comma-joined texts in the same list order, so the n-th name
  // belongs to the n-th id.
  EXPECT_EQ(Engine.SupportedModelIDs(), u"a:latest,b,llama3.2:latest");
  EXPECT_EQ(Engine.SupportedModelNames(), u"A latest,b,Llama 3.2");
  EXPECT_EQ(Engine.SupportedSettings(u"anything"), u"Accuracy,Variation,Model");
}

// Each change the catalogue makes to the list reaches its next lookup: the index of the list as
// it was is built again, never asked about the list as it is now.
TEST_F(CatalogueTest, EveryChangeOfTheListReachesTheNextLookup) {
  struct TCase {
    const char* Name;
    // Works on the catalogue directly; positions passed to Remove count in the list a:1, b:2 that
    // each case starts from.
    std::function<void(TCatalogue&)> Change;
    std::vector<std::u16string> Installed; // after the change
    std::vector<std::u16string> Gone;      // installed before, not after
    const char16_t* Requested;
    // Chosen to fail if the old index were used. Once a:1 is removed, the request "a" has no
    // relative left and falls to b:2, the only entry; a stale index would still lead to the
    // removed one.
    const char16_t* Resolved; // after the change
  } cases[] = {
      {"a pulled model added",
       [](TCatalogue& C) { C.Add(u"phi3:mini"); },
       {u"a:1", u"b:2", u"phi3:mini"},
       {},
       u"phi3",
       u"phi3:mini"},
      {"the first model deleted",
       [](TCatalogue& C) { C.Remove(0); },
       {u"b:2"},
       {u"a:1"},
       u"a",
       u"b:2"},
      {"the last model deleted",
       [](TCatalogue& C) { C.Remove(1); },
       {u"a:1"},
       {u"b:2"},
       u"b",
       u"a:1"},
      {"the server process gone",
       [](TCatalogue& C) { C.Forget(); },
       {},
       {u"a:1", u"b:2"},
       u"a",
       kFallbackTextModel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Install({u"a:1", u"b:2"});
    TCatalogue& catalogue = TEnginePeer(Engine).Catalogue();
    // The index of the list before the change is built and in use.
    ASSERT_TRUE(catalogue.IsInstalled(u"a:1"));
    // Resolving is asked as well as IsInstalled, so both kinds of lookup have run on the old list
    // before it changes.
    ASSERT_EQ(catalogue.Resolve(u"b"), u"b:2");
    c.Change(catalogue);
    for (const auto& id : c.Installed)
      EXPECT_TRUE(catalogue.IsInstalled(id)) << Utf16ToUtf8(id);
    for (const auto& id : c.Gone)
      EXPECT_FALSE(catalogue.IsInstalled(id)) << Utf16ToUtf8(id);
    EXPECT_EQ(catalogue.Resolve(c.Requested), c.Resolved);
  }
}

TEST_F(CatalogueTest, ConfigurableBelowThirtyOneModels) {
  EXPECT_TRUE(Engine.IsConfigurable());
  // All entries are alike, so the limit is on the number of entries and not on different ids: 30
  // still leave the engine configurable, 31 do not.
  TEnginePeer(Engine).SetInstalledModels(std::vector<TInstalledModel>(30, {u"m", u"M"}));
  EXPECT_TRUE(Engine.IsConfigurable());
  TEnginePeer(Engine).SetInstalledModels(std::vector<TInstalledModel>(31, {u"m", u"M"}));
  EXPECT_FALSE(Engine.IsConfigurable());
}

} // namespace
} // namespace kalvor

namespace kalvor {
namespace {

// The naming rules applied entry by entry over the whole earlier list, as they are written.
std::vector<std::u16string> ReferenceNames(const std::vector<std::u16string>& AIDs) {
  std::vector<TInstalledModel> earlier;
  std::vector<std::u16string> names;
  for (const auto& id : AIDs) {
    std::u16string name;
    bool named = false;
    for (const auto& known : KnownModels)
      if (SameTextAscii(known.ID, id) || SameTextAscii(std::u16string(known.ID) + u":latest", id)) {
        name = known.DisplayName;
        named = true;
        break;
      }
    // The earliest matching entry decides, since the loop stops once a name is found. Entries with
    // an empty name, such as the one for an empty id, are passed over.
    for (size_t i = 0; !named && i < earlier.size(); ++i)
      if (SameTextAscii(earlier[i].ID, id) && !earlier[i].DisplayName.empty()) {
        name = earlier[i].DisplayName;
        named = true;
      }
    if (!named)
      name = GeneratedDisplayName(id);
    // Added only after its name is settled, so an entry never finds itself in the search.
    earlier.push_back({id, name});
    names.push_back(name);
  }
  return names;
}

TEST(DisplayNames, ListingNamesAsTheRulesSayWhateverItsLength) {
  // Ids that meet in every way the rules tell apart: case, ":latest", catalogue rows, one letter.
  const std::u16string parts[] = {u"llama3.2", u"LLAMA3.2:latest", u"Mix:1",
                                  u"mix:1",    u"MIX:1",           u"x",
                                  u"",         u"gemma",           u"Gemma:2B"};
  std::vector<std::u16string> ids;
  // The fixed seed gives the same ids on every run, so a failure can be repeated. The arithmetic
  // is unsigned, where wrapping around is well defined.
  unsigned seed = 7;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245 + 12345;
    // About one id in three is a part on its own, and the rest get a suffix from -0 to -39. That
    // allows at most 9 * 41 = 369 different ids, so 3000 draws must repeat many of them.
    ids.push_back(parts[(seed >> 8) % std::size(parts)] +
                  ((seed >> 20) % 3 == 0 ? u"" : u"-" + AsciiToUtf16(std::to_string(i % 40))));
  }
  const auto models = NamedModels(ids);
  const auto expected = ReferenceNames(ids);
  ASSERT_EQ(models.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(Utf16ToUtf8(ids[i]));
    // Naming leaves ids untouched, including their case, even where the name is borrowed from a
    // differently written entry.
    EXPECT_EQ(models[i].ID, ids[i]);
    EXPECT_EQ(models[i].DisplayName, expected[i]);
  }
}

// Comparing each id with all earlier ones would take about five billion comparisons here, so the
// lookup of earlier names has to be indexed. The reference above is left out for that reason, and
// a few names are checked directly.
TEST(DisplayNames, HundredThousandDistinctNames) {
  std::vector<std::u16string> ids;
  for (int i = 0; i < 100000; ++i)
    ids.push_back(u"model-" + AsciiToUtf16(std::to_string(i)) + u":7b");
  ids.push_back(u"MODEL-5:7B"); // an earlier entry's name is reused
  const auto models = NamedModels(ids);
  ASSERT_EQ(models.size(), 100001u);
  EXPECT_EQ(models[99999].DisplayName, u"Model-99999 7b");
  // The small b shows that the name comes from the sixth entry, model-5:7b, and not from the last
  // id's own spelling.
  EXPECT_EQ(models.back().DisplayName, u"Model-5 7b");
}

} // namespace
} // namespace kalvor
