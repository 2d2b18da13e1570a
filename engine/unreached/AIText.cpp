/*
 * Converts a preset to and from a flat text of seven fields split at pipes, and writes a separate
 * parameter list for requests. ToString and FromString must agree on field order and on the pipe
 * escape, since fields are known by position alone. The parameter list goes one way here and
 * leaves out Description and IgnoreCustomInstructions.
 */
#include "engine/unreached/AIText.h"

#include "engine/DelimitedText.h"
#include "engine/ParamList.h"
#include "engine/Text.h"

#include <vector>

namespace kalvor {

namespace {

constexpr std::u16string_view kPipe = u"|";
constexpr std::u16string_view kPipeEscape = u"~pipe~";
constexpr size_t kFieldCount = 7;

// Empty fields are kept so that positions hold: "a||b" gives three pieces and "a|" gives two, but
// an empty text gives none.
std::vector<std::u16string> SplitAtPipes(const std::u16string& AText) {
  std::vector<std::u16string> pieces;
  if (AText.empty())
    return pieces;
  size_t start = 0;
  for (size_t bar; (bar = AText.find(u'|', start)) != std::u16string::npos; start = bar + 1)
    pieces.push_back(AText.substr(start, bar - start));
  pieces.push_back(AText.substr(start));
  return pieces;
}

// Setting a name to an empty value adds nothing, as a string list's Values[] does.
void SetItem(std::vector<std::u16string>& AItems, std::u16string_view AName,
             const std::u16string& AValue) {
  if (AValue.empty())
    return;
  std::u16string item(AName);
  item.push_back(u'=');
  item += AValue;
  AItems.push_back(std::move(item));
}

} // namespace

void AITextPreset::SetDefaults() {
  Description.clear();
  Instruction.clear();
  Len = 0;
  Accuracy = 80;
  Variation = 80;
  Model.clear();
  IgnoreCustomInstructions = false;
}

void AITextPreset::Assign(const AITextPreset& From) {
  Len = From.Len;
  Accuracy = From.Accuracy;
  Variation = From.Variation;
  Model = From.Model;
  IgnoreCustomInstructions = From.IgnoreCustomInstructions;
}

std::u16string AITextPreset::ToString() const {
  // The blank put in place of a pipe in Description is final, whereas FromString turns the escape
  // in Instruction back into a pipe.
  std::u16string out = ReplaceAll(TrimControl(Description), kPipe, u" ");
  out += kPipe;
  out += ReplaceAll(TrimControl(Instruction), kPipe, kPipeEscape);
  for (const int32_t number : {Len, Accuracy, Variation}) {
    out += kPipe;
    out += IntToText(number);
  }
  out += kPipe;
  out += Model;
  out += kPipe;
  out += IntToText(BoolToInt(IgnoreCustomInstructions));
  return out;
}

void AITextPreset::FromString(const std::u16string& S) {
  SetDefaults();
  const std::vector<std::u16string> pieces = SplitAtPipes(S);
  if (pieces.size() < kFieldCount)
    return;
  Description = pieces[0];
  Instruction = ReplaceAll(pieces[1], kPipeEscape, kPipe);
  // Each number falls back by itself, so one unreadable field does not discard the others. These
  // fallbacks repeat the values in SetDefaults and must change with them.
  Len = TextToInt(pieces[2]).value_or(0);
  Accuracy = TextToInt(pieces[3]).value_or(80);
  Variation = TextToInt(pieces[4]).value_or(80);
  Model = pieces[5];
  IgnoreCustomInstructions = IntToBool(TextToInt(pieces[6]).value_or(0));
}

std::u16string AITextPreset::ToParamString() const {
  std::vector<std::u16string> items;
  SetItem(items, u"Instruction", Instruction);
  SetItem(items, u"Length", IntToText(Len));
  SetItem(items, u"Accuracy", IntToText(Accuracy));
  SetItem(items, u"Variation", IntToText(Variation));
  SetItem(items, u"Model", Model);
  return DelimitedText(items, u'\r');
}

int32_t BoolToInt(bool AValue) {
  return AValue ? 1 : 0;
}

bool IntToBool(int32_t AValue) {
  return AValue != 0;
}

} // namespace kalvor
