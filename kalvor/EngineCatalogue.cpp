// The engine's catalogue operations and model-selection answers, carried out by its catalogue.
#include "kalvor/KalvorAIEngine.h"

namespace kalvor {

bool TKalvorAIEngine::FillModels(bool Force) {
  TFailure failure;
  const bool listed = fCatalogue.Fill(Force, failure);
  if (failure)
    SetLastError(failure);
  return listed;
}

void TKalvorAIEngine::FillModelsAsync() {
  fCatalogue.StartBackgroundListing();
}

std::u16string TKalvorAIEngine::ModelDisplayName(const std::u16string& AModelID) {
  return fCatalogue.DisplayName(AModelID);
}

bool TKalvorAIEngine::IsModelInstalled(const std::u16string& AModelID) {
  return fCatalogue.IsInstalled(AModelID);
}

std::u16string TKalvorAIEngine::ResolveModel(const std::u16string& ARequested) {
  return fCatalogue.Resolve(ARequested);
}

std::u16string TKalvorAIEngine::ResolveVisionModel(const std::u16string& ARequested) {
  return fCatalogue.ResolveVision(ARequested);
}

bool TKalvorAIEngine::SupportsVision(const std::u16string& AModel) {
  return kalvor::SupportsVision(AModel);
}

std::u16string TKalvorAIEngine::SupportedModelIDs() {
  return fCatalogue.IDs();
}

std::u16string TKalvorAIEngine::SupportedModelNames() {
  return fCatalogue.Names();
}

std::u16string TKalvorAIEngine::SupportedSettings(const std::u16string&) {
  return u"Accuracy,Variation,Model";
}

} // namespace kalvor
