// The tests' access to what the engine keeps to itself: its catalogue and the installed-model
// list, the complex action being filled, the install flow's choice and title, the kind of the
// last error. The product headers carry no test-only members; this peer is their friend.
#pragma once

#include "kalvor/EngineParts.h"
#include "kalvor/KalvorAIEngine.h"

#include <string>
#include <vector>

namespace kalvor::test {

class TEnginePeer {
public:
  explicit TEnginePeer(TKalvorAIEngine& AEngine) : fEngine(AEngine) {}

  TCatalogue& Catalogue() { return fEngine.fParts->Catalogue; }

  // The installed-model list as the catalogue keeps it.
  const std::vector<TInstalledModel>& InstalledModels() const {
    return fEngine.fParts->Models.InstalledModels;
  }
  // The list as a listing would leave it, the listed flag as it is.
  void SetInstalledModels(std::vector<TInstalledModel> AModels) {
    TModelState& state = fEngine.fParts->Models;
    state.InstalledModels = std::move(AModels);
    state.Changed();
  }
  // As if a listing had (or had not) been read since the engine was made.
  void SetModelsListed(bool AListed) { fEngine.fParts->Models.ModelsListed = AListed; }
  bool FillModels(bool AForce) { return fEngine.FillModels(AForce); }
  std::u16string ModelDisplayName(const std::u16string& AID) {
    return fEngine.ModelDisplayName(AID);
  }
  bool IsModelInstalled(const std::u16string& AID) { return fEngine.IsModelInstalled(AID); }
  std::u16string ResolveVisionModel(const std::u16string& ARequested) {
    return fEngine.ResolveVisionModel(ARequested);
  }
  bool ServerManagesModels() { return fEngine.ServerManagesModels(); }
  TFailureKind LastErrorKind() const { return fEngine.LastErrorKind(); }

  // The complex action being filled (StartComplexAction, AddInput, AddSystemInput).
  const TComplexAction& ComplexAction() const { return fEngine.fParts->Text.Action(); }

  // The models the user chose (SetOptsValues), as ids.
  const std::vector<std::u16string>& SelectedModels() const {
    return fEngine.fParts->Install.Chosen();
  }
  // The same choice given as ids, as SetOptsValues gives it from the options page.
  void SelectModels(std::vector<std::u16string> AIDs) {
    fEngine.fParts->Install.Choose(std::move(AIDs));
  }
  // True once CancelConfigurationTask has stopped the running install flow.
  bool IsConfigurationCancelled() const { return fEngine.fParts->Install.IsCancelled(); }
  // The title the running (or last) download reported under.
  const std::u16string& ProgressTitle() const { return fEngine.fParts->Install.fTitle; }

private:
  TKalvorAIEngine& fEngine;
};

} // namespace kalvor::test

namespace kalvor {
// Tests outside kalvor::test name it too.
using test::TEnginePeer;
} // namespace kalvor
