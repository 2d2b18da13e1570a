// The tests' access to what the engine keeps to itself: its catalogue, the complex action being
// filled, the install flow's choice and title, the kind of the last error. The product headers
// carry no test-only members; this peer is their friend.
#pragma once

#include "kalvor/KalvorAIEngine.h"

#include <string>
#include <vector>

namespace kalvor::test {

class TEnginePeer {
public:
  explicit TEnginePeer(TKalvorAIEngine& AEngine) : fEngine(AEngine) {}

  TCatalogue& Catalogue() { return fEngine.fCatalogue; }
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
  const TComplexAction& ComplexAction() const { return fEngine.fText.Action(); }

  // The models the user chose (SetOptsValues), as ids.
  const std::vector<std::u16string>& SelectedModels() const { return fEngine.fInstall.Chosen(); }
  // The same choice given as ids, as SetOptsValues gives it from the options page.
  void SelectModels(std::vector<std::u16string> AIDs) { fEngine.fInstall.Choose(std::move(AIDs)); }
  // True once CancelConfigurationTask has stopped the running install flow.
  bool IsConfigurationCancelled() const { return fEngine.fInstall.IsCancelled(); }
  // The title the running (or last) download reported under.
  const std::u16string& ProgressTitle() const { return fEngine.fInstall.fTitle; }

private:
  TKalvorAIEngine& fEngine;
};

} // namespace kalvor::test

namespace kalvor {
// Tests outside kalvor::test name it too.
using test::TEnginePeer;
} // namespace kalvor
