// The engine's catalogue operations and model-selection answers, carried out by its catalogue.
#include "kalvor/EngineParts.h"
#include "kalvor/KalvorAIEngine.h"

namespace kalvor {

bool TKalvorAIEngine::FillModels(bool Force) {
  TFailure failure;
  const bool listed = fParts->Catalogue.Fill(Force, failure);
  // Checked apart from the result: an error status with a readable body lists the models and still
  // leaves a failure to record.
  if (failure)
    SetLastError(failure);
  return listed;
}

// Returns without waiting for the answer; the models appear once a later catalogue call takes in
// the finished listing.
void TKalvorAIEngine::FillModelsAsync() {
  fParts->Catalogue.StartBackgroundListing();
}

std::u16string TKalvorAIEngine::ModelDisplayName(const std::u16string& AModelID) {
  return fParts->Catalogue.DisplayName(AModelID);
}

bool TKalvorAIEngine::IsModelInstalled(const std::u16string& AModelID) {
  return fParts->Catalogue.IsInstalled(AModelID);
}

std::u16string TKalvorAIEngine::ResolveModel(const std::u16string& ARequested) {
  return fParts->Catalogue.Resolve(ARequested);
}

std::u16string TKalvorAIEngine::ResolveVisionModel(const std::u16string& ARequested) {
  return fParts->Catalogue.ResolveVision(ARequested);
}

// The namespace qualifier selects the free function; unqualified, the name would find this method
// and call itself without end.
bool TKalvorAIEngine::SupportsVision(const std::u16string& AModel) {
  return kalvor::SupportsVision(AModel);
}

std::u16string TKalvorAIEngine::SupportedModelIDs() {
  return fParts->Catalogue.IDs();
}

std::u16string TKalvorAIEngine::SupportedModelNames() {
  return fParts->Catalogue.Names();
}

// The argument is ignored, so the same settings are named for every model.
std::u16string TKalvorAIEngine::SupportedSettings(const std::u16string&) {
  return u"Accuracy,Variation,Model";
}

} // namespace kalvor
