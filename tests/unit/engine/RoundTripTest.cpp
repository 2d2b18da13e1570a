// Round trips over generated records: a preset through its text form and its parameter-list form,
// a glossary through save, serialise, parse and load. Texts are built from the pieces that the
// rules treat specially; each iteration names its seed so a failure can be replayed.
#include "engine/ParamList.h"
#include "engine/unreached/AIText.h"
#include "engine/unreached/AITranslation.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kalvor {
namespace {

// All draws come from one engine, so what a seed produces depends on the order and number of
// calls. An added or moved draw changes every later value of that seed.
class TGenerator {
public:
  explicit TGenerator(uint32_t ASeed) : fRandom(ASeed) {}

  // Gives 0 to ALimit - 1; ALimit must not be zero, as it is the divisor.
  uint32_t Below(uint32_t ALimit) { return fRandom() % ALimit; }

  std::u16string Text() {
    // Fragments such as "~pipe" and "~" can join into a full escape across piece borders. The
    // character beyond the first plane is one piece, so its surrogate pair is never torn apart.
    static const char16_t* const kPieces[] = {
        u"|",    u"~pipe~", u"~pipe", u"pipe~", u"~", u"\"",  u"\"\"",   u"\r",     u"\n",
        u"\r\n", u";",      u"=",     u",",     u" ", u"\t",  u"\x01",   u"a",      u"Zz",
        u"7",    u"-",      u"$",     u"<",     u"&", u"]]>", u"\u00e4", u"\u20ac", u"\U0001F600"};
    constexpr uint32_t kCount = sizeof(kPieces) / sizeof(kPieces[0]);
    std::u16string out;
    // Draws 0 to 8 pieces, so empty texts occur too.
    for (uint32_t n = Below(9); n > 0; --n)
      out += kPieces[Below(kCount)];
    return out;
  }

  int32_t Number() {
    static const int32_t kSpecial[] = {0, 80, -1, 1, INT32_MIN, INT32_MAX};
    // About half the numbers come from the edge values, which plain 32-bit draws would almost
    // never hit.
    if (Below(2) == 0)
      return kSpecial[Below(sizeof(kSpecial) / sizeof(kSpecial[0]))];
    return static_cast<int32_t>(fRandom());
  }

private:
  std::mt19937 fRandom;
};

constexpr uint32_t kIterations = 3000;

// One statement per field fixes the order of the draws, which a seed's replay depends on.
AITextPreset RandomPreset(TGenerator& AGen) {
  AITextPreset p;
  p.NameTag = AGen.Number();
  p.Description = AGen.Text();
  p.Instruction = AGen.Text();
  p.Len = AGen.Number();
  p.Accuracy = AGen.Number();
  p.Variation = AGen.Number();
  p.Model = AGen.Text();
  p.IgnoreCustomInstructions = AGen.Below(2) == 1;
  return p;
}

// Computes the expected trim separately from the code under test: everything up to and including
// the blank goes, control characters too. Text made up of such characters alone gives an empty
// result.
std::u16string Trimmed(const std::u16string& AText) {
  size_t first = 0, last = AText.size();
  while (first < last && AText[first] <= u' ')
    ++first;
  while (last > first && AText[last - 1] <= u' ')
    --last;
  return AText.substr(first, last - first);
}

std::u16string Replaced(std::u16string AText, const std::u16string& AFrom,
                        const std::u16string& ATo) {
  // The search resumes after the inserted text, so a replacement is not scanned again. AFrom must
  // not be empty, since an empty match would be found forever.
  for (size_t at = 0; (at = AText.find(AFrom, at)) != std::u16string::npos; at += ATo.size())
    AText.replace(at, AFrom.size(), ATo);
  return AText;
}

TEST(RoundTrip, PresetTextForm) {
  for (uint32_t seed = 1; seed <= kIterations; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TGenerator gen(seed);
    const AITextPreset p = RandomPreset(gen);
    AITextPreset back;
    back.NameTag = 5;
    back.FromString(p.ToString());

    EXPECT_EQ(5, back.NameTag);
    EXPECT_EQ(Replaced(Trimmed(p.Description), u"|", u" "), back.Description);
    // Writing turns "|" into "~pipe~" and reading turns every "~pipe~" into "|", including
    // those that were in the text, or that a written escape forms with its neighbours.
    const std::u16string instruction = Trimmed(p.Instruction);
    // For example "~pipe|" is written as "~pipe~pipe~" and read back as "|pipe~": the leftmost
    // escape is taken first.
    EXPECT_EQ(Replaced(Replaced(instruction, u"|", u"~pipe~"), u"~pipe~", u"|"), back.Instruction);
    // Without a tilde no escape can be present or form with a neighbour, so the text must come
    // back exactly.
    if (instruction.find(u'~') == std::u16string::npos) {
      EXPECT_EQ(instruction, back.Instruction);
    }
    EXPECT_EQ(p.Len, back.Len);
    EXPECT_EQ(p.Accuracy, back.Accuracy);
    EXPECT_EQ(p.Variation, back.Variation);

    const size_t bar = p.Model.find(u'|');
    if (bar == std::u16string::npos) {
      EXPECT_EQ(p.Model, back.Model);
      EXPECT_EQ(p.IgnoreCustomInstructions, back.IgnoreCustomInstructions);
    } else {
      // The Model's first "|" ends field 6; the part after it is read as the flag.
      EXPECT_EQ(p.Model.substr(0, bar), back.Model);
      const std::u16string rest = p.Model.substr(bar + 1);
      // With no further "|" the search gives npos and the whole rest is taken; for the Model
      // "a|b|c" the flag text is "b".
      const std::u16string flag = rest.substr(0, rest.find(u'|'));
      EXPECT_EQ(TextToInt(flag).value_or(0) != 0, back.IgnoreCustomInstructions);
    }
  }
}

TEST(RoundTrip, PresetParamForm) {
  // Cannot be generated, because the pieces hold no "m", so it is distinct from every real value.
  const std::u16string kMissing = u"<missing>";
  for (uint32_t seed = 1; seed <= kIterations; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TGenerator gen(seed);
    const AITextPreset p = RandomPreset(gen);
    const auto list = ParamList(p.ToParamString());

    // Each non-empty text adds one to the three numbers. The count also shows that a \r within a
    // value did not split it.
    EXPECT_EQ(3u + !p.Instruction.empty() + !p.Model.empty(), list->Items().size());
    EXPECT_EQ(p.Instruction.empty() ? kMissing : p.Instruction,
              ParamStr(*list, u"Instruction", kMissing));
    EXPECT_EQ(p.Model.empty() ? kMissing : p.Model, ParamStr(*list, u"Model", kMissing));
    // Flipping the lowest bit gives a fallback that is never the expected number, whatever was
    // drawn.
    EXPECT_EQ(p.Len, ParamInt(*list, u"Length", p.Len ^ 1));
    EXPECT_EQ(p.Accuracy, ParamInt(*list, u"Accuracy", p.Accuracy ^ 1));
    EXPECT_EQ(p.Variation, ParamInt(*list, u"Variation", p.Variation ^ 1));
  }
}

// XML reads every line end in text as a line feed.
std::u16string XMLLineEnds(const std::u16string& AText) {
  // The pair goes first; replacing \r first would turn one \r\n into two line feeds.
  return Replaced(Replaced(AText, u"\r\n", u"\n"), u"\r", u"\n");
}

// Turns line ends into \r, the separator ParamList splits on. Here too the pair goes first, or it
// would become two separators.
std::u16string DictLineEnds(const std::u16string& AText) {
  return Replaced(Replaced(AText, u"\r\n", u"\r"), u"\n", u"\r");
}

bool HasLineEnd(const std::vector<std::u16string>& AItems) {
  for (const auto& item : AItems)
    if (item.find_first_of(u"\r\n") != std::u16string::npos)
      return true;
  return false;
}

TEST(RoundTrip, GlossaryThroughXMLText) {
  const unsigned kFormats[] = {pugi::format_default, pugi::format_raw};
  for (uint32_t seed = 1; seed <= kIterations; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TGenerator gen(seed);
    TGlossary g;
    g.SetName(gen.Text());
    g.SetID(gen.Text());
    g.SetFromLang(gen.Text());
    g.SetToLang(gen.Text());
    // About a quarter of the entries are free text, which may lack a "="; the others have at least
    // one.
    for (uint32_t n = gen.Below(6); n > 0; --n)
      g.Dict.push_back(gen.Below(4) == 0 ? gen.Text() : gen.Text() + u"=" + gen.Text());
    const unsigned format = kFormats[gen.Below(2)];

    pugi::xml_document doc;
    g.SaveToXML(doc.append_child("glossaries"));
    std::ostringstream text;
    doc.save(text, "\t", format);
    pugi::xml_document parsed;
    // A failed parse ends the whole test, not just this seed, as there would be nothing to load.
    ASSERT_TRUE(parsed.load_string(text.str().c_str(), kGlossaryXMLParseOptions));
    TGlossary back;
    back.LoadFromXML(parsed.child("glossaries").child("glossary"));

    EXPECT_EQ(XMLLineEnds(g.Name()), back.Name());
    EXPECT_EQ(XMLLineEnds(g.ID()), back.ID());
    EXPECT_EQ(XMLLineEnds(g.FromLang()), back.FromLang());
    EXPECT_EQ(XMLLineEnds(g.ToLang()), back.ToLang());
    // The expected entries come from splitting the normalised dictionary text, so an unquoted line
    // feed in an entry counts as a separator here.
    EXPECT_EQ(ParamList(DictLineEnds(g.DictionaryText()))->Items(), back.Dict);
    // Line ends are rewritten on the way, so only entries without them must return unchanged.
    if (!HasLineEnd(g.Dict)) {
      EXPECT_EQ(g.Dict, back.Dict);
    }
  }
}

} // namespace
} // namespace kalvor
