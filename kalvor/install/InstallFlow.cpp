// The install flow: deletions, then downloads with progress reports to the host, stopped when
// the host cancels. Its failures come back as a result; the engine makes its error text from it.
#include "kalvor/install/InstallFlow.h"

#include "engine/EngineFailureKinds.h"
#include "kalvor/install/LocalizedText.h"
#include "kalvor/models/Catalogue.h"
#include "kalvor/models/ModelMatch.h"

#include "engine/Text.h"

#include <unordered_set>

namespace kalvor {

void TInstallFlow::Choose(std::vector<std::u16string> AModelIDs) {
  fChosen = std::move(AModelIDs);
  fChoiceRead = true;
}

void TInstallFlow::SpoilChoice() {
  fChosen.clear();
  fChoiceRead = false;
}

void TInstallFlow::ReportProgress(int32_t APos, int32_t AMax, const std::u16string& ATitle) const {
  // A copy is called, so a host that registers another callback from inside its own stays safe.
  const TExternalProgressCallback callback = fState.ProgressCallback;
  if (callback)
    callback(APos, AMax, ATitle);
}

TInstallFlow::TResult TInstallFlow::Run(const std::vector<TOptionsItem>& AItems) {
  if (!fClient.Api().Capabilities().Models)
    // Nothing is sent: this API has no downloads or deletions.
    return {false,
            {TEngineFailureKind::NotSupported,
             u"Models cannot be installed or removed through this server's API; install "
             u"them on the model server itself."}};
  if (!fChoiceRead)
    // Nothing is deleted or pulled on a choice that was only half read.
    return {false,
            {TFailureKind::OutOfMemory, u"The choice of models could not be read for lack "
                                        u"of memory; open the options page again."}};
  fDownload.Rearm();
  const int32_t language = fState.ProgressLanguage;
  TResult result{true, {}};

  // Downwards, so removing an entry leaves the indexes still to be visited valid.
  const std::vector<bool> unchecked = UncheckedModels(AItems);
  for (size_t i = unchecked.size(); i-- > 0;) {
    if (unchecked[i]) {
      ReportProgress(0, 0, LocalizedText(language, kTextDeleting));
      // The model stays listed; the flow goes on with the next one.
      if (TFailure failure = Delete(i))
        result.Failure = std::move(failure);
    }
    if (fDownload.IsCancelled())
      return result;
  }

  if (fChosen.empty()) {
    ReportProgress(0, 0, std::u16string());
    // A refused deletion says why in its own words; the reminder to choose a model would hide it.
    if (result.Failure)
      return {false, std::move(result.Failure)};
    return {false,
            {TEngineFailureKind::NothingSelected, LocalizedText(language, kTextNothingSelected)}};
  }

  // Which chosen models are present, worked out once over the list rather than once per model.
  TProvidedModels present(fChosen);
  for (const auto& entry : fCatalogue.Models())
    present.AddInstalled(entry.ID);
  for (const std::u16string& model : fChosen) {
    if (model.empty() || present.IsProvided(model))
      continue;
    fTitle =
        ReplaceAll(LocalizedText(language, kTextDownloading), u"%s", fCatalogue.DisplayName(model));
    // Each download says how it went; a later one that works leaves no error behind.
    const TFailure failure = Pull(model, fTitle);
    // A cancel is the host's own doing: no error for it.
    result.Failure = failure.Kind == TFailureKind::Cancelled ? TFailure() : failure;
    if (!failure)
      present.AddInstalled(model);
    if (fDownload.IsCancelled())
      return result;
  }
  return result;
}

std::vector<bool> TInstallFlow::UncheckedModels(const std::vector<TOptionsItem>& AItems) {
  const auto& installed = fCatalogue.Models();
  const std::unordered_set<std::u16string> selected(fChosen.begin(), fChosen.end());
  // Only a model the page offered can have been unchecked. One that an item still checked stands
  // for stays, and so does one that provides a selected model: the downloads count that model as
  // present and would not bring it back.
  std::vector<bool> offered(installed.size(), false);
  std::vector<bool> kept(installed.size(), false);
  for (const TOptionsItem& item : AItems) {
    const bool checked = selected.count(item.ModelID) != 0;
    for (const size_t i : item.Installed) {
      if (i >= installed.size())
        continue;
      offered[i] = true;
      kept[i] = kept[i] || checked;
    }
  }
  // An empty selection (a list value ending with ";") names no model.
  const TProvidedModels chosen(fChosen);
  std::vector<bool> unchecked(installed.size(), false);
  for (size_t i = 0; i < installed.size(); ++i)
    unchecked[i] = offered[i] && !kept[i] && !chosen.ProvidesAny(installed[i].ID);
  return unchecked;
}

TFailure TInstallFlow::Delete(size_t AIndex) {
  const auto& installed = fCatalogue.Models();
  if (AIndex >= installed.size())
    return {};
  TServerRequest request = fClient.Api().Capabilities().Models->DeleteRequest(installed[AIndex].ID);
  // A deletion runs to its end (cancel counts between models), so it gets a limit of its own
  // instead of the generation's hour.
  request.Silence = fLimits.DeleteSilence;
  if (const TFailure failure = fClient.Send(std::move(request)).Failure)
    return {failure.Kind, u"Deleting " + installed[AIndex].ID + u" failed: " + failure.Text};
  // Whatever the status: a model the server does not know is gone as well.
  fCatalogue.Remove(AIndex);
  return {};
}

TFailure TInstallFlow::Pull(const std::u16string& AModelID, const std::u16string& ATitle) {
  // The download reaches the server by the client's rules: its address, key and proxy.
  const IModelManagement& models = *fClient.Api().Capabilities().Models;
  const TFailure failure =
      fDownload.Run(fClient.RouteTo(models.PullResource()), AModelID, models.PullBody(AModelID),
                    ATitle, fLimits.PullSilence,
                    [this](std::u16string_view AStatus) { return fClient.KeyRefused(AStatus); });
  if (failure)
    return failure; // a cancel too: the host asked for it, and the caller records nothing
  try {
    fCatalogue.Add(AModelID);
  } catch (...) {
    // Out of memory: the model is on the server and appears with the next listing.
  }
  return {};
}

} // namespace kalvor
