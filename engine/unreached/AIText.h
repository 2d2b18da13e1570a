// Unit AIText: the text-generation preset the host's engines share, with its "|" text form and
// its parameter-list form, and the two truth-value conversions. Pure value code: nothing here
// talks to a server or reads settings of its own.
// No export reaches this unit: it is part of the framework the host's engines share and stays
// with it, but the concrete engine never calls it (hence engine/unreached/). Not a live code path.
#pragma once

#include <cstdint>
#include <string>

namespace kalvor {

struct AITextPreset {
  int32_t NameTag = 0; // carried along; no operation reads or writes it
  std::u16string Description;
  std::u16string Instruction;
  int32_t Len = 0;
  int32_t Accuracy = 80;
  int32_t Variation = 80;
  std::u16string Model;
  bool IgnoreCustomInstructions = false;

  // Everything but NameTag back to the defaults.
  void SetDefaults();
  // Copies the request settings (Len, Accuracy, Variation, Model, IgnoreCustomInstructions);
  // NameTag, Description and Instruction stay.
  void Assign(const AITextPreset& From);

  // Description|Instruction|Len|Accuracy|Variation|Model|flag. Description and Instruction are
  // trimmed at code 32 and below; a "|" becomes a blank in Description and "~pipe~" in
  // Instruction. Model is written as it is, so a "|" in it shifts the fields when read back.
  std::u16string ToString() const;
  // Defaults first; a text of fewer than seven "|" pieces leaves them, extra pieces are ignored.
  void FromString(const std::u16string& S);

  // Instruction, Length, Accuracy, Variation, Model as a parameter list (carriage-return
  // separated); empty strings give no item, the numbers are always written.
  std::u16string ToParamString() const;
};

// true gives 1, false 0.
int32_t BoolToInt(bool AValue);
// 0 gives false, every other value true.
bool IntToBool(int32_t AValue);

} // namespace kalvor
