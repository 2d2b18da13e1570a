// Bringing the server's models in line with the user's choice: the choice itself (model ids),
// deletions of what the user unchecked, then downloads with progress reports to the host,
// stopped when the host cancels. Runs on the host's thread; only Cancel comes from elsewhere.
#pragma once

#include "kalvor/install/ModelDownload.h"
#include "kalvor/install/OptionsItems.h"
#include "kalvor/install/ProgressState.h"
#include "kalvor/server/ServerApi.h"
#include "kalvor/server/ServerClient.h"

#include <chrono>
#include <string>
#include <vector>

namespace kalvor {

namespace test {
class TEnginePeer; // the tests' access to the engine's parts
}

class TCatalogue;

class TInstallFlow {
public:
  struct TLimits {
    std::chrono::milliseconds PullSilence;   // a download may verify a large model for minutes
    std::chrono::milliseconds DeleteSilence; // a deletion answers within seconds
  };
  // What a run gives: whether it went through (a failed deletion or download does not stop it),
  // and the failure the user should read, if any.
  struct TResult {
    bool Done = false;
    TFailure Failure;
  };

  // All MUST outlive the flow.
  TInstallFlow(TProgressState& AState, TCatalogue& ACatalogue, TServerClient& AClient,
               TLimits ALimits)
      : fState(AState), fCatalogue(ACatalogue), fClient(AClient), fLimits(ALimits),
        fDownload(AState) {}

  // The user's choice, as model ids. A choice that could not be read whole (memory) is spoilt:
  // a run then touches nothing until a choice is made again.
  void Choose(std::vector<std::u16string> AModelIDs);
  void SpoilChoice();
  const std::vector<std::u16string>& Chosen() const { return fChosen; }

  // Deletes the installed models that AItems (the options page's items) offered and the choice
  // left unchecked, then pulls every chosen model that is not installed.
  TResult Run(const std::vector<TOptionsItem>& AItems);
  // Any thread: the running download ends at once, a deletion runs to its end, and the flow
  // stops after it. Does not block.
  void Cancel() noexcept { fDownload.Cancel(); }
  bool IsCancelled() const { return fDownload.IsCancelled(); }

private:
  // Per installed model: true when the page offered it and the choice left every item that
  // stood for it unchecked.
  std::vector<bool> UncheckedModels(const std::vector<TOptionsItem>& AItems);
  TFailure Delete(size_t AIndex);
  // The download's failure (none when the model was pulled and added to the catalogue).
  TFailure Pull(const std::u16string& AModelID, const std::u16string& ATitle);
  void ReportProgress(int32_t APos, int32_t AMax, const std::u16string& ATitle) const;

  TProgressState& fState;
  TCatalogue& fCatalogue;
  TServerClient& fClient;
  TLimits fLimits;
  TModelDownload fDownload;
  std::vector<std::u16string> fChosen;
  bool fChoiceRead = true;
  std::u16string fTitle; // the title the running (or last) download reports under

  friend class test::TEnginePeer;
};

} // namespace kalvor
