// Fuzz target: the text form of a text-generation preset read and written back, and its
// parameter form read by the parameter-list reader.
#include "FuzzBytes.h"
#include "FuzzCheck.h"

#include "engine/ParamList.h"
#include "engine/Text.h"
#include "engine/unreached/AIText.h"

using namespace kalvor;

namespace {

bool SameSettings(const AITextPreset& A, const AITextPreset& B) {
  return A.Description == B.Description && A.Instruction == B.Instruction && A.Len == B.Len &&
         A.Accuracy == B.Accuracy && A.Variation == B.Variation && A.Model == B.Model &&
         A.IgnoreCustomInstructions == B.IgnoreCustomInstructions;
}

void CheckParamForm(const AITextPreset& APreset) {
  const auto list = ParamList(APreset.ToParamString());
  FUZZ_CHECK(ParamInt(*list, u"Length", -1) == APreset.Len);
  FUZZ_CHECK(ParamInt(*list, u"Accuracy", -1) == APreset.Accuracy);
  FUZZ_CHECK(ParamInt(*list, u"Variation", -1) == APreset.Variation);
  // An empty text is left out; any other comes back whole, separators and quotes included.
  FUZZ_CHECK(list->Has(u"Instruction") == !APreset.Instruction.empty());
  FUZZ_CHECK(ParamStr(*list, u"Instruction", u"") == APreset.Instruction);
  FUZZ_CHECK(list->Has(u"Model") == !APreset.Model.empty());
  FUZZ_CHECK(ParamStr(*list, u"Model", u"") == APreset.Model);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::u16string text =
      fuzz::FuzzText(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  AITextPreset first;
  first.NameTag = 42;
  first.FromString(text);
  FUZZ_CHECK(first.NameTag == 42);

  // One round trims the texts and settles the numbers; after it the text form is a fixed point.
  const std::u16string written = first.ToString();
  AITextPreset second;
  second.FromString(written);
  FUZZ_CHECK(second.ToString() == written);
  FUZZ_CHECK(second.Description == TrimControl(first.Description));
  FUZZ_CHECK(second.Len == first.Len && second.Accuracy == first.Accuracy &&
             second.Variation == first.Variation && second.Model == first.Model &&
             second.IgnoreCustomInstructions == first.IgnoreCustomInstructions);
  AITextPreset third;
  third.FromString(second.ToString());
  FUZZ_CHECK(SameSettings(second, third));

  CheckParamForm(first);
  CheckParamForm(second);

  AITextPreset copy;
  copy.Description = u"kept";
  copy.Assign(first);
  FUZZ_CHECK(copy.Description == u"kept" && copy.Model == first.Model && copy.Len == first.Len);
  copy.SetDefaults();
  FUZZ_CHECK(SameSettings(copy, AITextPreset()));
  return 0;
}
