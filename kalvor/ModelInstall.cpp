// Bringing the server's models in line with the user's choice: deletions, then downloads with
// progress reports to the host, stopped when the host cancels.
#include "KalvorAIEngine.h"
#include "LocalizedText.h"
#include "ModelMatch.h"
#include "OptionsItems.h"

#include "engine/Text.h"
#include "platform/Utf16.h"
#include "json/ModelNameBody.h"

#include <unordered_set>

namespace kalvor {

namespace {

// A copy is called, so a host that registers another callback from inside its own stays safe.
void ReportProgress(const TModuleState& AState, int32_t APos, int32_t AMax,
                    const std::u16string& ATitle) {
  const TExternalProgressCallback callback = AState.ProgressCallback;
  if (callback)
    callback(APos, AMax, ATitle);
}

} // namespace

// ConfigurePython is the host's name for the install flow; it stays as the host spells it.
bool TKalvorAIEngine::ConfigurePython() {
  if (!HasUsableServerAddress())
    return false;
  if (!fSelectionRead) {
    // Nothing is deleted or pulled on a choice that was only half read.
    SetLastError({TFailureKind::OutOfMemory, u"The choice of models could not be read for lack "
                                             u"of memory; open the options page again."});
    return false;
  }
  fDownload.Rearm();
  const TModuleState& state = *fState;

  // Downwards, so removing an entry leaves the indexes still to be visited valid.
  const std::vector<bool> unchecked = UncheckedInstalledModels();
  for (size_t i = unchecked.size(); i-- > 0;) {
    if (unchecked[i]) {
      ReportProgress(state, 0, 0, LocalizedText(state.ProgressLanguage, kTextDeleting));
      DeleteModel(i);
    }
    if (fDownload.IsCancelled())
      return true;
  }

  if (fSelectedModels.empty()) {
    ReportProgress(state, 0, 0, std::u16string());
    SetLastError({TFailureKind::NothingSelected,
                  LocalizedText(state.ProgressLanguage, kTextNothingSelected)});
    return false;
  }

  // Which chosen models are present, worked out once over the list rather than once per model.
  TProvidedModels present(fSelectedModels);
  for (const auto& entry : fCatalogue.Models())
    present.AddInstalled(entry.ID);
  for (const std::u16string& model : fSelectedModels) {
    if (model.empty() || present.IsProvided(model))
      continue;
    fState->ProgressTitle = ReplaceAll(LocalizedText(state.ProgressLanguage, kTextDownloading),
                                       u"%s", ModelDisplayName(model));
    if (PullModel(model, fState->ProgressTitle))
      present.AddInstalled(model);
    if (fDownload.IsCancelled())
      return true;
  }
  return true;
}

std::vector<bool> TKalvorAIEngine::UncheckedInstalledModels() {
  const auto& installed = fCatalogue.Models();
  const std::unordered_set<std::u16string> selected(fSelectedModels.begin(), fSelectedModels.end());
  // Only a model the page offered can have been unchecked. One that an item still checked stands
  // for stays, and so does one that provides a selected model: the downloads count that model as
  // present and would not bring it back.
  std::vector<bool> offered(installed.size(), false);
  std::vector<bool> kept(installed.size(), false);
  for (const TOptionsItem& item : OptionsPageItems(*this)) {
    const bool checked = selected.count(item.ModelID) != 0;
    for (const size_t i : item.Installed) {
      offered[i] = true;
      kept[i] = kept[i] || checked;
    }
  }
  // An empty selection (a list value ending with ";") names no model.
  const TProvidedModels chosen(fSelectedModels);
  std::vector<bool> unchecked(installed.size(), false);
  for (size_t i = 0; i < installed.size(); ++i)
    unchecked[i] = offered[i] && !kept[i] && !chosen.ProvidesAny(installed[i].ID);
  return unchecked;
}

void TKalvorAIEngine::DeleteModel(size_t AIndex) {
  const auto& installed = fCatalogue.Models();
  if (AIndex >= installed.size())
    return;
  TServerRequest request = fApi->DeleteRequest(installed[AIndex].ID);
  // A deletion runs to its end (cancel counts between models), so it gets a limit of its own
  // instead of the generation's hour.
  request.Silence = fDeleteSilenceLimit;
  if (const TFailure failure = fClient.Send(std::move(request)).Failure) {
    // The model stays listed; the flow goes on with the next one.
    SetLastError({failure.Kind, u"Deleting " + installed[AIndex].ID + u" failed: " + failure.Text});
    return;
  }
  // Whatever the status: a model the server does not know is gone as well.
  fCatalogue.Remove(AIndex);
}

bool TKalvorAIEngine::PullModel(const std::u16string& AModelID, const std::u16string& ATitle) {
  ClearLastError();
  const TScopedDownloadProxy proxy(fClient.Proxy(), ServerAddress().IsLoopback);
  const TFailure failure =
      fDownload.Run(ServerAddress().BaseURL + u"/" + fApi->PullResource(), AModelID,
                    fApi->PullBody(AModelID), ATitle, fPullSilenceLimit);
  if (failure.Kind == TFailureKind::Cancelled)
    return false; // the host asked for it: no error, nothing recorded
  if (failure) {
    SetLastError(failure);
    return false;
  }
  try {
    fCatalogue.Add(AModelID);
    return true;
  } catch (...) {
    // Out of memory: the model is on the server and appears with the next listing.
    return false;
  }
}

} // namespace kalvor
