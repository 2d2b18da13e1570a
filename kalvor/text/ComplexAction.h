// The complex action being filled: its messages in call order, and the settings read once from
// its parameter list when it started (or given typed, by the translation).
#pragma once

#include "kalvor/server/RequestBuilder.h"

#include <string>
#include <vector>

namespace kalvor {

struct TComplexAction {
  std::vector<TChatMessage> Messages;
  TSampling Sampling;
  std::u16string RequestedModel; // resolved against the installed models when it is executed
  // A message or the settings could not be stored (memory ran out); sending what is left would
  // answer another question than the host asked, so executing fails instead.
  bool Incomplete = false;

  // An action started with the host's parameter-list text.
  static TComplexAction FromParams(const std::u16string& AParams);
  // Stores AText without the characters of code 32 and below at its ends, trimmed in place so a
  // long text is not copied once more.
  void Add(std::u16string AText, bool AIsSystem);
};

} // namespace kalvor
