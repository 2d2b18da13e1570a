// Text generation: one prompt, the multi-message complex action and the image request.
#include "KalvorAIEngine.h"

namespace kalvor {

// Placeholder until the generation requests are built: every request fails with a clear text.
namespace {
constexpr char16_t kNotAvailable[] = u"Text generation is not available in this build.";
}

bool TKalvorAIEngine::GenerateText(const std::u16string&, const std::u16string&,
                                   std::u16string& OutStr) {
  OutStr.clear();
  LastError = kNotAvailable;
  return false;
}

void TKalvorAIEngine::StartComplexAction(const std::u16string& Params) {
  InputList.clear();
  InputParams = Params;
}

bool TKalvorAIEngine::ExecComplexAction(std::u16string& OutStr) {
  OutStr.clear();
  LastError = kNotAvailable;
  return false;
}

void TKalvorAIEngine::AddInput(const std::u16string& S, const std::u16string&) {
  InputList.push_back({S, false});
}

void TKalvorAIEngine::AddSystemInput(const std::u16string& S, const std::u16string&) {
  InputList.push_back({S, true});
}

bool TKalvorAIEngine::GenerateTextFromImage(const std::u16string&, const std::u16string&,
                                            const std::u16string&, std::u16string& OutStr) {
  OutStr.clear();
  LastError = kNotAvailable;
  return false;
}

} // namespace kalvor
