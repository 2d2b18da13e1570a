/*
 * Builds an action from the host's parameter list, then appends messages to it, each trimmed at
 * both ends.
 */
#include "kalvor/text/ComplexAction.h"

#include "kalvor/models/ModelTables.h"

#include "engine/ParamList.h"

namespace kalvor {

TComplexAction TComplexAction::FromParams(const std::u16string& AParams) {
  const auto params = ParamList(AParams);
  TComplexAction action;
  action.Sampling = SamplingFromParams(*params);
  action.RequestedModel = ParamStr(*params, u"Model", kFallbackTextModel);
  return action;
}

void TComplexAction::Add(std::u16string AText, bool AIsSystem) {
  size_t last = AText.size();
  while (last > 0 && AText[last - 1] <= 32)
    --last;
  // Cutting the tail first leaves fewer units to move when the front goes. A text of blanks alone
  // ends up empty and is still stored.
  AText.erase(last);
  size_t first = 0;
  while (first < AText.size() && AText[first] <= 32)
    ++first;
  AText.erase(0, first);
  Messages.push_back({std::move(AText), AIsSystem ? TChatRole::System : TChatRole::User});
}

} // namespace kalvor
