// The options page as the host receives it, byte for byte, and the user's choice read back from
// the host's values text. No server: the installed-model list is set directly.
#include "kalvor/Addresses.h"
#include "kalvor/EngineSettings.h"
#include "kalvor/KalvorAIEngine.h"
#include "platform/Utf16.h"
#include "support/EnginePeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kalvor {
namespace {

// Holds bare pointers, so the texts have to live until Install has copied them into the engine's
// list.
struct TModel {
  const char16_t* ID;
  const char16_t* DisplayName; // nullptr: the engine's display name for the id
};

class OptionsPageTest : public ::testing::Test {
protected:
  TKalvorAIEngine Engine{TKalvorEngineSettings{u"http://127.0.0.1:9/api", u"kalvor"}};

  // Replaces the whole list, so cases that share the engine do not add up. The names are looked up
  // before the new list is set, while the previous one still answers, and an installed model's own
  // name wins over a generated one. A case that gives an id a special name should therefore not be
  // followed by one that expects the generated name for the same id.
  void Install(const std::vector<TModel>& AModels) {
    std::vector<TInstalledModel> models;
    for (const TModel& model : AModels)
      models.push_back({model.ID, model.DisplayName
                                      ? model.DisplayName
                                      : TEnginePeer(Engine).ModelDisplayName(model.ID)});
    TEnginePeer(Engine).SetInstalledModels(std::move(models));
  }
};

// The 31 entries stand at positions 0 to 30, and the state with the same number belongs to each:
// DeepSeek R1 4.9Gb is 8, Llama 3.2 is 10. A change of order here has to be carried into the
// states below and the indexes used in the tests.
const std::u16string kCatalogueItems =
    u"DeepSeek v2 8.9Gb;DeepSeek LLM 4Gb;DeepSeek LLM 38Gb;DeepSeek Coder v2 8.9Gb;"
    u"DeepSeek Coder v2 133Gb;DeepSeek R1 43Gb;DeepSeek R1 20Gb;DeepSeek R1 9Gb;"
    u"DeepSeek R1 4.9Gb;DeepSeek R1 1.1Gb;Llama 3.2;Llama 3.2 Vision;Llama 3.1;Llama 3;"
    u"Llama3 70b;LLaVA Llama 3 Instruct;Llama 2;Llama 2 Uncensored;Code Llama;LLaVA;"
    u"LLaVA Phi 3 Mini;BakLLaVA;Phi-3;Mistral;Neural Chat;Starling;Qwen2.5-Coder;Gemma 2b;"
    u"Gemma 7b;Solar;MiniCPM-V";

// Ends without a separator, so a case with extra models appends ";31=1" and so on.
const std::u16string kNoneChecked = u"0=0;1=0;2=0;3=0;4=0;5=0;6=0;7=0;8=0;9=0;10=0;11=0;12=0;"
                                    u"13=0;14=0;15=0;16=0;17=0;18=0;19=0;20=0;21=0;22=0;23=0;"
                                    u"24=0;25=0;26=0;27=0;28=0;29=0;30=0";

const std::u16string kEnglishTitle = u"Select AI models to download and install.";
const std::u16string kGermanTitle =
    u"W\u00E4hlen Sie AI Modelle, die heruntergeladen und installiert werden sollen.";
const std::u16string kEnglishMore = u"More Models\u2026";
const std::u16string kGermanMore = u"Mehr Modelle\u2026";

// Builds the expected page from parts that are already escaped; it escapes nothing itself. Lines
// end in a bare carriage return, and the comparison covers those as well.
std::u16string Page(const std::u16string& ATitle, const std::u16string& AStates,
                    const std::u16string& AItems, const std::u16string& ALink,
                    const std::u16string& AName) {
  return u"<xml>\r <title>" + ATitle +
         u"</title>\r <mslist id=\"1\" bottomoffset=\"21\" states=\"" + AStates + u"\">" + AItems +
         u"</mslist>\r <lbl link=\"" + ALink + u"\" name=\"" + AName + u"\"></lbl>\r</xml>";
}

// Installed models that are on the page get state 1 at their catalogue position; others follow
// from position 31 in list order, already checked. In the case of four models, deepseek-r1:8b sets
// 8, llama3.2:latest sets 10 and qwen2:7b becomes 31, while mistral-nemo:latest leaves no trace on
// the page.
TEST_F(OptionsPageTest, PageByteForByte) {
  const std::u16string english = kPluginHelpURLEnglish;
  const std::u16string german = kPluginHelpURLGerman;
  struct TCase {
    const char* Name;
    std::vector<TModel> Installed;
    // 7 selects the German texts and help link; 9 and 0 both give the English ones.
    int32_t Lang;
    // A separator inside a name is made full-width before the XML escaping, as escaping first
    // would expose its own semicolons to the replacement. The name "&amp;" thus turns into
    // "&amp;amp" followed by U+FF1B. A name already on the page gets a number: the id "Llama 3.2"
    // meets the catalogue's item and is shown as "Llama 3.2 (2)".
    std::u16string Expected;
  } cases[] = {
      {"empty list",
       {},
       9,
       Page(kEnglishTitle, kNoneChecked, kCatalogueItems, english, kEnglishMore)},
      {"German", {}, 7, Page(kGermanTitle, kNoneChecked, kCatalogueItems, german, kGermanMore)},
      {"language 0 is English",
       {},
       0,
       Page(kEnglishTitle, kNoneChecked, kCatalogueItems, english, kEnglishMore)},
      {"four installed models",
       {{u"llama3.2:latest", nullptr},
        {u"mistral-nemo:latest", nullptr},
        {u"qwen2:7b", nullptr},
        {u"deepseek-r1:8b", nullptr}},
       9,
       Page(kEnglishTitle,
            u"0=0;1=0;2=0;3=0;4=0;5=0;6=0;7=0;8=1;9=0;10=1;11=0;12=0;13=0;14=0;15=0;16=0;17=0;"
            u"18=0;19=0;20=0;21=0;22=0;23=0;24=0;25=0;26=0;27=0;28=0;29=0;30=0;31=1",
            kCatalogueItems + u";Qwen2 7b", english, kEnglishMore)},
      {"a tagged variant of a catalogue model is neither checked nor listed",
       {{u"llama3.2:1b", nullptr}},
       9,
       Page(kEnglishTitle, kNoneChecked, kCatalogueItems, english, kEnglishMore)},
      {"extra models keep list order",
       {{u"qwen2:7b", nullptr}, {u"moondream:latest", nullptr}, {u"phi3", nullptr}},
       7,
       Page(kGermanTitle,
            u"0=0;1=0;2=0;3=0;4=0;5=0;6=0;7=0;8=0;9=0;10=0;11=0;12=0;13=0;14=0;15=0;16=0;17=0;"
            u"18=0;19=0;20=0;21=0;22=1;23=0;24=0;25=0;26=0;27=0;28=0;29=0;30=0;31=1;32=1",
            kCatalogueItems + u";Qwen2 7b;Moondream latest", german, kGermanMore)},
      {"names from the server cannot change the structure",
       {{u"evil:1", u"a&b <\"x\"> 'y'"}, {u"amp:1", u"&amp;"}},
       9,
       Page(kEnglishTitle, kNoneChecked + u";31=1;32=1",
            kCatalogueItems + u";a&amp;b &lt;&quot;x&quot;&gt; 'y';&amp;amp\uFF1B", english,
            kEnglishMore)},
      {"separators of the host's answer are shown full-width, repeated names numbered",
       {{u"a;b:1", nullptr},
        {u"c|d:2", nullptr},
        {u"Llama 3.2", nullptr},
        {u"e:1", u"Same"},
        {u"f:1", u"Same"}},
       9,
       Page(kEnglishTitle, kNoneChecked + u";31=1;32=1;33=1;34=1;35=1",
            kCatalogueItems + u";A\uFF1Bb 1;C\uFF5Cd 2;Llama 3.2 (2);Same;Same (2)", english,
            kEnglishMore)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Install(c.Installed);
    EXPECT_EQ(Utf16ToUtf8(Engine.GetOptsUI(c.Lang)), Utf16ToUtf8(c.Expected));
  }
}

// The answer is a row of name=value pairs split at "|", and only the first pair named exactly 1,
// the id of the list on the page, is used. Its value is split at ";" into shown names. A name is
// sought among the installed models first, then in the catalogue, ignoring ASCII case, and text
// that matches neither is taken as an id.
TEST_F(OptionsPageTest, ValuesTextBecomesSelectedModels) {
  struct TCase {
    const char* Name;
    std::vector<TModel> Installed;
    // Nothing is trimmed: "1=Llama 3.2 | 2=x" leaves a trailing space on the name, which then
    // matches no item and passes through as an id.
    std::u16string Value;
    // An empty value selects nothing, but once there is a separator each empty part counts:
    // "1=;Phi-3;;" gives four entries, three of them empty.
    std::vector<std::u16string> Selected;
  } cases[] = {
      {"installed form wins",
       {{u"llama3.2:latest", nullptr}},
       u"1=Llama 3.2;Phi-3",
       {u"llama3.2:latest", u"phi3"}},
      {"catalogue id when not installed", {}, u"1=Llama 3.2", {u"llama3.2"}},
      {"a tagged variant does not capture the catalogue item",
       {{u"llama3.2:1b", nullptr}},
       u"1=Llama 3.2",
       {u"llama3.2"}},
      {"ASCII case is ignored",
       {{u"qwen2:7b", nullptr}},
       u"1=QWEN2 7B;llama 3.2",
       {u"qwen2:7b", u"llama3.2"}},
      {"unknown text is an id", {}, u"1=custom:7b", {u"custom:7b"}},
      {"empty text", {}, u"", {}},
      {"no pair named 1", {}, u"2=Llama 3.2|10=Phi-3", {}},
      {"empty value", {}, u"1=", {}},
      {"name must match exactly", {}, u" 1=Phi-3|1 =Phi-3", {}},
      {"trailing separator gives an empty last entry", {}, u"1=Llama 3.2;", {u"llama3.2", u""}},
      {"empty parts count", {}, u"1=;Phi-3;;", {u"", u"phi3", u"", u""}},
      {"first pair named 1 counts", {}, u"0=x|1=Phi-3|1=Solar", {u"phi3"}},
      {"lines without = are skipped", {}, u"Phi-3|1=Solar", {u"solar"}},
      {"spaces do not separate", {}, u"1=Llama 3.2 | 2=x", {u"Llama 3.2 "}},
      {"value is everything after the first =", {}, u"1=a=b", {u"a=b"}},
      {"first installed match wins",
       {{u"one:1", u"Same"}, {u"two:2", u"same"}},
       u"1=SAME",
       {u"one:1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Install(c.Installed);
    // A selection made beforehand shows that an answer without models clears it and does not leave
    // the old one in place.
    TEnginePeer(Engine).SelectModels({u"stale"});
    EXPECT_TRUE(Engine.SetOptsValues(c.Value));
    EXPECT_EQ(TEnginePeer(Engine).SelectedModels(), c.Selected);
  }
}

TEST_F(OptionsPageTest, EveryItemOfThePageMapsBackToItsModel) {
  Install({{u"llama3.2:latest", nullptr}, {u"qwen2:7b", nullptr}, {u"deepseek-r1:8b", nullptr}});
  const std::u16string page = Engine.GetOptsUI(9);
  // The first quote followed by ">" closes the opening tag of the list, since the title before it
  // has no attributes. The items are used undecoded, which works because no name here needs XML
  // escaping.
  const size_t open = page.find(u"\">") + 2;
  const std::u16string items = page.substr(open, page.find(u"</mslist>") - open);
  ASSERT_TRUE(Engine.SetOptsValues(u"1=" + items));
  // 31 catalogue items and one extra: llama3.2:latest and deepseek-r1:8b take catalogue places,
  // and only qwen2:7b is appended. Item 10 must give the installed id with its tag, while items
  // that are not installed give the catalogue's id.
  ASSERT_EQ(TEnginePeer(Engine).SelectedModels().size(), 32u);
  EXPECT_EQ(TEnginePeer(Engine).SelectedModels()[0], u"deepseek-v2");
  EXPECT_EQ(TEnginePeer(Engine).SelectedModels()[8], u"deepseek-r1:8b");
  EXPECT_EQ(TEnginePeer(Engine).SelectedModels()[10], u"llama3.2:latest");
  EXPECT_EQ(TEnginePeer(Engine).SelectedModels()[30], u"minicpm-v");
  EXPECT_EQ(TEnginePeer(Engine).SelectedModels()[31], u"qwen2:7b");
}

// Names that hold the answer's separators or repeat another item's text: every item the page
// shows, checked, chooses exactly the model it stands for, and nothing else.
TEST_F(OptionsPageTest, OddNamesMapBackToExactlyTheirModels) {
  // The third id holds "=" as well as both separators. The last three contend for one name: x:1
  // and X:1 differ only in case, so one needs a number, and "x:1 (2)" already reads like that
  // numbered form and has to be told apart once more.
  const std::vector<std::u16string> ids = {u"a;b:1", u"c|d:2", u"1=x;y|z:3", u"Llama 3.2",
                                           u"x:1",   u"X:1",   u"x:1 (2)"};
  std::vector<TModel> installed;
  for (const auto& id : ids)
    installed.push_back({id.c_str(), nullptr});
  Install(installed);
  const std::u16string page = Engine.GetOptsUI(9);
  const size_t open = page.find(u"\">") + 2;
  const std::u16string items = page.substr(open, page.find(u"</mslist>") - open);
  // Skips the catalogue items and the separator after them, leaving only the installed extras.
  const std::u16string extras = items.substr(kCatalogueItems.size() + 1);
  // Seven items need exactly six separators; a semicolon left inside a name would raise the count.
  EXPECT_EQ(std::count(extras.begin(), extras.end(), u';'), static_cast<long>(ids.size() - 1));
  EXPECT_EQ(extras.find(u'|'), std::u16string::npos);
  ASSERT_TRUE(Engine.SetOptsValues(u"1=" + extras));
  // Compares order and exact spelling, so x:1 and X:1 may not be swapped although they are equal
  // when case is ignored.
  EXPECT_EQ(TEnginePeer(Engine).SelectedModels(), ids);
}

} // namespace
} // namespace kalvor
