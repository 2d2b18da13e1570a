// The engine's text operations, handed to its text part; each sets the error text once, from
// the failure the part returns.
#include "kalvor/EngineParts.h"
#include "kalvor/KalvorAIEngine.h"
#include "kalvor/text/translation/TranslationLanguages.h"

namespace kalvor {

bool TKalvorAIEngine::Finish(const TFailure& AFailure) {
  SetLastError(AFailure);
  return !AFailure;
}

bool TKalvorAIEngine::GenerateText(const std::u16string& S, const std::u16string& Params,
                                   std::u16string& OutStr) {
  fParts->ExecCancelled = false;
  return Finish(fParts->Text.Generate(S, Params, OutStr));
}

void TKalvorAIEngine::SpoilComplexAction() noexcept {
  fParts->Text.SpoilAction();
}

void TKalvorAIEngine::StartComplexAction(const std::u16string& Params) {
  fParts->Text.StartAction(Params);
}

void TKalvorAIEngine::AddInput(const std::u16string& S, const std::u16string&) {
  fParts->Text.AddToAction(S, false);
}

void TKalvorAIEngine::AddSystemInput(const std::u16string& S, const std::u16string&) {
  fParts->Text.AddToAction(S, true);
}

bool TKalvorAIEngine::ExecComplexAction(std::u16string& OutStr) {
  fParts->ExecCancelled = false;
  return Finish(fParts->Text.ExecuteAction(false, OutStr));
}

bool TKalvorAIEngine::GenerateTextFromImage(const std::u16string& S, const std::u16string& Params,
                                            const std::u16string& Img, std::u16string& OutStr) {
  fParts->ExecCancelled = false;
  return Finish(fParts->Text.GenerateFromImage(S, Params, Img, OutStr));
}

std::u16string TKalvorAIEngine::SupportedLanguageIDs() {
  return TranslationLanguageIDs();
}

std::u16string TKalvorAIEngine::SupportedLanguageNames() {
  return TranslationLanguageNames();
}

bool TKalvorAIEngine::TranslateText(std::u16string_view S, const std::u16string& FromLang,
                                    const std::u16string& ToLang, const std::u16string& Params,
                                    std::u16string& OutStr) {
  fParts->ExecCancelled = false;
  return Finish(fParts->Text.Translate(S, FromLang, ToLang, Params, OutStr));
}

// "UpdateGlosaary" is the host's name for this operation and stays as it is.
bool TKalvorAIEngine::UpdateGlosaary(const std::u16string&, const std::u16string&,
                                     const std::u16string&, const std::u16string&) {
  // Glossaries travel with each translation ("GlosarryDict"); there is nothing to keep.
  return false;
}

} // namespace kalvor
