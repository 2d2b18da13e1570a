// Translation through instruction messages to the chat endpoint.
#include "KalvorAIEngine.h"

namespace kalvor {

// Placeholder until translation is built.
std::u16string TKalvorAIEngine::SupportedLanguageIDs() { return {}; }
std::u16string TKalvorAIEngine::SupportedLanguageNames() { return {}; }

bool TKalvorAIEngine::TranslateText(const std::u16string&, const std::u16string&,
                                    const std::u16string&, const std::u16string&,
                                    std::u16string& OutStr) {
  OutStr.clear();
  LastError = u"Translation is not available in this build.";
  return false;
}

bool TKalvorAIEngine::UpdateGlosaary(const std::u16string&, const std::u16string&,
                                     const std::u16string&, const std::u16string&) {
  return false;
}

} // namespace kalvor
