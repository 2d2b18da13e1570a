// The options page: the XML description of the model list and the user's choice.
#include "KalvorAIEngine.h"

namespace kalvor {

// Placeholder until the options page is built.
std::u16string TKalvorAIEngine::GetOptsUI(int32_t) { return {}; }

bool TKalvorAIEngine::SetOptsValues(const std::u16string&) {
  SelectedModels.clear();
  return true;
}

} // namespace kalvor
