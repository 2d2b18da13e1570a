// The preset's defaults, copy rules, "|" text form and parameter-list form, one table each.
#include "engine/ParamList.h"
#include "engine/unreached/AIText.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace kalvor {
namespace {

// Parameters follow the field order of the "|" text form, so a row can be read against its text.
// NameTag is not set here; tests that care about it assign it afterwards.
AITextPreset Preset(std::u16string ADescription, std::u16string AInstruction, int32_t ALen,
                    int32_t AAccuracy, int32_t AVariation, std::u16string AModel, bool AIgnore) {
  AITextPreset p;
  p.Description = std::move(ADescription);
  p.Instruction = std::move(AInstruction);
  p.Len = ALen;
  p.Accuracy = AAccuracy;
  p.Variation = AVariation;
  p.Model = std::move(AModel);
  p.IgnoreCustomInstructions = AIgnore;
  return p;
}

// Compares field by field so that a failure shows which one differs. A field added to the preset
// needs a line here, or the tests that rely on this helper will not notice it.
void ExpectSamePreset(const AITextPreset& AExpected, const AITextPreset& AActual) {
  EXPECT_EQ(AExpected.NameTag, AActual.NameTag);
  EXPECT_EQ(AExpected.Description, AActual.Description);
  EXPECT_EQ(AExpected.Instruction, AActual.Instruction);
  EXPECT_EQ(AExpected.Len, AActual.Len);
  EXPECT_EQ(AExpected.Accuracy, AActual.Accuracy);
  EXPECT_EQ(AExpected.Variation, AActual.Variation);
  EXPECT_EQ(AExpected.Model, AActual.Model);
  EXPECT_EQ(AExpected.IgnoreCustomInstructions, AActual.IgnoreCustomInstructions);
}

const AITextPreset kDefaults = Preset(u"", u"", 0, 80, 80, u"", false);

TEST(AITextPreset, SetDefaultsResetsAllButNameTag) {
  // Each value here differs from its default, so a field that SetDefaults left alone would show.
  AITextPreset p = Preset(u"d", u"i", 5, 1, 2, u"m", true);
  p.NameTag = 42;
  p.SetDefaults();
  AITextPreset expected = kDefaults;
  expected.NameTag = 42;
  ExpectSamePreset(expected, p);
}

TEST(AITextPreset, AssignCopiesRequestSettingsOnly) {
  // The two presets differ in every field, so the result reveals which side each value came from:
  // the target keeps NameTag, Description and Instruction and takes the rest.
  AITextPreset from = Preset(u"from d", u"from i", 7, 11, 12, u"from m", true);
  from.NameTag = 1;
  AITextPreset to = Preset(u"to d", u"to i", 0, 80, 80, u"to m", false);
  to.NameTag = 2;
  to.Assign(from);
  AITextPreset expected = Preset(u"to d", u"to i", 7, 11, 12, u"from m", true);
  expected.NameTag = 2;
  ExpectSamePreset(expected, to);
}

// Reading needs at least seven pieces; with fewer, even the pieces that are there are ignored and
// the preset gets its defaults. With enough pieces, each bad number falls back alone.
TEST(AITextPreset, FromString) {
  struct Case {
    const char* Name;
    std::u16string Text;
    AITextPreset Expected;
  };
  // Traced for "x|y|abc|90|zz|m|5": Len falls back to 0, Accuracy is 90, Variation falls back to
  // 80, and the flag is true because 5 is not zero. By the same rule "$0" is a valid hexadecimal
  // zero and gives false.
  const Case cases[] = {
      {"defaults text", u"||0|80|80||0", kDefaults},
      {"empty text", u"", kDefaults},
      {"six pieces", u"x|y|1|2|3|m", kDefaults},
      {"one piece", u"x", kDefaults},
      {"bad numbers fall back", u"x|y|abc|90|zz|m|5", Preset(u"x", u"y", 0, 90, 80, u"m", true)},
      {"extra pieces ignored", u"x|y|1|2|3|m|0|z|9", Preset(u"x", u"y", 1, 2, 3, u"m", false)},
      {"pipe escape read back", u"d|a~pipe~b|0|80|80||0",
       Preset(u"d", u"a|b", 0, 80, 80, u"", false)},
      {"two escapes", u"|~pipe~~pipe~|0|80|80||0", Preset(u"", u"||", 0, 80, 80, u"", false)},
      {"escape not in Description", u"a~pipe~b||0|80|80||0",
       Preset(u"a~pipe~b", u"", 0, 80, 80, u"", false)},
      {"nothing trimmed on reading", u" d | i |0|80|80| m |0",
       Preset(u" d ", u" i ", 0, 80, 80, u" m ", false)},
      {"hex with dollar", u"||$50|0x1F|0X1f||0", Preset(u"", u"", 80, 31, 31, u"", false)},
      {"leading blanks and sign", u"|| 7|+5|-3||0", Preset(u"", u"", 7, 5, -3, u"", false)},
      {"trailing blank is not a number", u"||7 |80|80||0", kDefaults},
      {"32-bit limits", u"||-2147483648|2147483647|2147483648||0",
       Preset(u"", u"", INT32_MIN, INT32_MAX, 80, u"", false)},
      {"flag -1", u"||0|80|80||-1", Preset(u"", u"", 0, 80, 80, u"", true)},
      {"flag hex zero", u"||0|80|80||$0", kDefaults},
      {"flag not a number", u"||0|80|80||yes", kDefaults},
      {"flag empty", u"||0|80|80||", kDefaults},
      {"line breaks are ordinary", u"a\r\nb|c\rd|0|80|80|m\n|1",
       Preset(u"a\r\nb", u"c\rd", 0, 80, 80, u"m\n", true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The target starts with stale values, so a row that expects defaults proves they were written
    // and not merely left over. NameTag is not part of the text and has to survive the call.
    AITextPreset p = Preset(u"old", u"old", 1, 2, 3, u"old", true);
    p.NameTag = -7;
    p.FromString(c.Text);
    AITextPreset expected = c.Expected;
    expected.NameTag = -7;
    ExpectSamePreset(expected, p);
  }
}

// Trimming comes before the "|" replacement. In "| a |" the bars shield the inner blanks from the
// trim and then become blanks themselves, giving two on either side of the a; the other order
// would leave just "a".
TEST(AITextPreset, ToString) {
  struct Case {
    const char* Name;
    AITextPreset Preset;
    std::u16string Expected;
  };
  // Trimming takes control characters as well as blanks, but only at the ends of Description and
  // Instruction. Model is written as it stands, even with a "|" that will shift the pieces after
  // it.
  const Case cases[] = {
      {"defaults", kDefaults, u"||0|80|80||0"},
      {"all set", Preset(u"d", u"i", 5, 1, 2, u"m", true), u"d|i|5|1|2|m|1"},
      {"pipe in Description", Preset(u"a|b", u"", 0, 80, 80, u"", false), u"a b||0|80|80||0"},
      {"pipe in Instruction", Preset(u"", u"a|b", 0, 80, 80, u"", false), u"|a~pipe~b|0|80|80||0"},
      {"trimmed before replacing", Preset(u"| a |", u"| b |", 0, 80, 80, u"", false),
       u"  a  |~pipe~ b ~pipe~|0|80|80||0"},
      {"control characters trimmed", Preset(u" \t\r\nd\r\n", u"\x01i\x1f ", 0, 80, 80, u"", 0),
       u"d|i|0|80|80||0"},
      {"inner line breaks kept", Preset(u"a\rb", u"c\nd", 0, 80, 80, u"", false),
       u"a\rb|c\nd|0|80|80||0"},
      {"Model untouched", Preset(u"", u"", 0, 80, 80, u" m|x ", false), u"||0|80|80| m|x |0"},
      {"negative numbers", Preset(u"", u"", -1, INT32_MIN, INT32_MAX, u"", false),
       u"||-1|-2147483648|2147483647||0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Expected, c.Preset.ToString());
  }
}

// What the text form cannot carry, read back after writing.
TEST(AITextPreset, TextFormLosses) {
  struct Case {
    const char* Name;
    AITextPreset Written;
    AITextPreset Read;
  };
  // In the first row the written text is "||0|80|80|a|b|1". Piece seven is "b", which is no
  // number, so the flag reads as false, and the real flag lands in an ignored eighth piece. In the
  // second row the text ends in "m|1|0", so the 1 is taken as the flag.
  const Case cases[] = {
      {"pipe in Model ends Model, next part is the flag", Preset(u"", u"", 0, 80, 80, u"a|b", true),
       Preset(u"", u"", 0, 80, 80, u"a", false)},
      {"numeric part after a pipe in Model sets the flag",
       Preset(u"", u"", 0, 80, 80, u"m|1", false), Preset(u"", u"", 0, 80, 80, u"m", true)},
      {"escape text in Instruction becomes a pipe", Preset(u"", u"x~pipe~y", 0, 80, 80, u"", false),
       Preset(u"", u"x|y", 0, 80, 80, u"", false)},
      {"pipe in Description becomes a blank", Preset(u"a|b", u"", 0, 80, 80, u"", false),
       Preset(u"a b", u"", 0, 80, 80, u"", false)},
      {"outer blanks of Description and Instruction go, of Model stay",
       Preset(u" d ", u" i ", 0, 80, 80, u" m ", false),
       Preset(u"d", u"i", 0, 80, 80, u" m ", false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    AITextPreset back;
    back.FromString(c.Written.ToString());
    ExpectSamePreset(c.Read, back);
  }
}

// The three numbers are written even at their defaults, while an empty Instruction or Model is
// left out. Items are joined by \r with none at the end.
TEST(AITextPreset, ToParamString) {
  struct Case {
    const char* Name;
    AITextPreset Preset;
    std::u16string Expected;
  };
  // An item that holds a \r or a quote is quoted as a whole, name included, with inner quotes
  // doubled: the Model value "m" becomes "Model=""m""". A line feed does not separate items, so it
  // needs no quoting.
  const Case cases[] = {
      {"defaults: numbers only", kDefaults, u"Length=0\rAccuracy=80\rVariation=80"},
      {"all items", Preset(u"d", u"i", 5, 1, 2, u"m", true),
       u"Instruction=i\rLength=5\rAccuracy=1\rVariation=2\rModel=m"},
      {"two-line Instruction is quoted", Preset(u"", u"l1\rl2", 0, 80, 80, u"", false),
       u"\"Instruction=l1\rl2\"\rLength=0\rAccuracy=80\rVariation=80"},
      {"quote in Instruction doubled", Preset(u"", u"say \"x\"", 0, 80, 80, u"", false),
       u"\"Instruction=say \"\"x\"\"\"\rLength=0\rAccuracy=80\rVariation=80"},
      {"line feed alone is not quoted", Preset(u"", u"a\nb", 0, 80, 80, u"", false),
       u"Instruction=a\nb\rLength=0\rAccuracy=80\rVariation=80"},
      {"nothing trimmed or replaced", Preset(u"", u" a|b= ", 0, 80, 80, u" m|;= ", false),
       u"Instruction= a|b= \rLength=0\rAccuracy=80\rVariation=80\rModel= m|;= "},
      {"quote in Model", Preset(u"", u"", -5, 0, 0, u"\"m\"", false),
       u"Length=-5\rAccuracy=0\rVariation=0\r\"Model=\"\"m\"\"\""},
      {"Description and flag not written", Preset(u"d", u"", 0, 80, 80, u"", true),
       u"Length=0\rAccuracy=80\rVariation=80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Expected, c.Preset.ToParamString());
  }
}

TEST(AITextPreset, ParamStringReadsBack) {
  const AITextPreset p = Preset(u"", u"two\rlines \"quoted\"", 3, -4, 2147483647, u"m:1b", false);
  const auto list = ParamList(p.ToParamString());
  // Three numbers plus Instruction and Model. Without quoting, the \r inside Instruction would
  // split that item.
  EXPECT_EQ(5u, list->Items().size());
  // The lower-case name is deliberate: lookup ignores case.
  EXPECT_EQ(p.Instruction, ParamStr(*list, u"instruction", u"missing"));
  // The fallback 0 differs from all three expected numbers, so a lost item cannot pass unnoticed.
  EXPECT_EQ(3, ParamInt(*list, u"Length", 0));
  EXPECT_EQ(-4, ParamInt(*list, u"Accuracy", 0));
  EXPECT_EQ(2147483647, ParamInt(*list, u"Variation", 0));
  EXPECT_EQ(u"m:1b", ParamStr(*list, u"Model", u"missing"));
}

TEST(AIText, TruthValueConversions) {
  struct BoolCase {
    bool Value;
    int32_t Expected;
  };
  const BoolCase toInt[] = {{true, 1}, {false, 0}};
  for (const BoolCase& c : toInt) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(c.Expected, BoolToInt(c.Value));
  }
  struct IntCase {
    int32_t Value;
    bool Expected;
  };
  // Any nonzero value is true. The rows -1 and INT32_MIN rule out a test for positive values; 2
  // and INT32_MIN, whose lowest bit is clear, rule out a test of that bit.
  const IntCase toBool[] = {{0, false}, {1, true}, {-1, true}, {2, true}, {INT32_MIN, true}};
  for (const IntCase& c : toBool) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(c.Expected, IntToBool(c.Value));
  }
}

} // namespace
} // namespace kalvor
