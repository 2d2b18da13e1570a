// Construction, the server process, the connection and configuration checks and the engine's
// fixed answers. Requests themselves live with the concern that sends them.
#include "Addresses.h"
#include "KalvorAIEngine.h"
#include "KalvorApi.h"
#include "LocalizedText.h"
#include "ModelTables.h"

#include "platform/Launch.h"
#include "platform/Process.h"

#include <iterator>

namespace kalvor {

namespace {

TServerClientSettings ClientSettings(const TKalvorEngineSettings& ASettings) {
  TServerClientSettings settings;
  // Otherwise the address is read when the first request needs it: construction runs under the
  // loader lock, where neither the environment nor the registry may be read.
  if (!ASettings.BaseURL.empty()) {
    settings.Address = TServerAddress::Default();
    settings.Address->BaseURL = ASettings.BaseURL;
    settings.Address->Host.clear(); // not parsed: whatever the maker named
  }
  return settings;
}

} // namespace

TKalvorAIEngine::TKalvorAIEngine() : TKalvorAIEngine(TKalvorEngineSettings{}) {}

TKalvorAIEngine::TKalvorAIEngine(const TKalvorEngineSettings& ASettings)
    : fState(ASettings.State ? ASettings.State : &GlobalModuleState()),
      fServerProgram(ASettings.ServerProgram.empty() ? u"kalvor" : ASettings.ServerProgram),
      fLaunchProgram(ASettings.LaunchProgram.empty() ? fServerProgram : ASettings.LaunchProgram),
      fApi(std::make_unique<TKalvorApi>()),
      fClient(ClientSettings(ASettings), ASettings.ReadAddress),
      fCatalogue(*fState, fClient, *fApi,
                 {ASettings.ListingSilenceLimit, ASettings.BackgroundListingSilenceLimit}),
      fInstall(*fState, fCatalogue, fClient, *fApi,
               {ASettings.PullSilenceLimit, ASettings.DeleteSilenceLimit}) {}

TKalvorAIEngine::~TKalvorAIEngine() = default;

void* TKalvorAIEngine::QueryInterface(const TGUID& AIID) {
  if (AIID == IAIEngineTextImage::IID)
    return static_cast<IAIEngineTextImage*>(this);
  if (AIID == IAIEngineText::IID)
    return static_cast<IAIEngineText*>(this);
  if (AIID == IAIEngineTranslate::IID)
    return static_cast<IAIEngineTranslate*>(this);
  if (AIID == IAIModelSelection::IID)
    return static_cast<IAIModelSelection*>(this);
  return nullptr;
}

const TServerAddress& TKalvorAIEngine::ServerAddress() {
  return fClient.Address();
}

bool TKalvorAIEngine::HasUsableServerAddress() {
  if (const TFailure& failure = ServerAddress().Failure) {
    SetLastError(failure);
    return false;
  }
  return true;
}

bool TKalvorAIEngine::AnswersListing() {
  // The catalogue's listing has its own silence limit: a host that accepts the connection and
  // then says nothing does not hold the caller for the hour a generation may take.
  TFailure failure;
  int32_t status = 0;
  const bool listed = fCatalogue.Fill(true, failure, &status);
  if (failure)
    SetLastError(failure);
  return listed && status >= 200 && status < 300;
}

bool TKalvorAIEngine::IsServerRunning() {
  const TServerAddress& address = ServerAddress();
  if (address.Failure)
    return false;
  // Another machine's processes cannot be seen; there the listing is the check.
  if (!address.IsLoopback)
    return AnswersListing();
  const std::u16string image = ExecutableImageName(fServerProgram);
  if (IsProcessRunning(image))
    return true;
  // The check is by name alone: a server started under another name is not found either.
  SetLastError({TFailureKind::NotRunning, u"No model server process runs on this machine: none "
                                          u"is named " +
                                              image + u"."});
  return false;
}

void TKalvorAIEngine::StartServer() {
  const TServerAddress& address = ServerAddress();
  if (address.Failure || !address.IsLoopback)
    return;
  LaunchDetached(fLaunchProgram, u"serve");
}

bool TKalvorAIEngine::Init() {
  // The background listing copies the client, so the address is settled before it starts.
  if (!ServerAddress().Failure)
    FillModelsAsync();
  return true;
}

bool TKalvorAIEngine::CheckConnection() {
  if (HasUsableServerAddress() && IsServerRunning())
    // A server elsewhere has just been listed by that check.
    return ServerAddress().IsLoopback ? FillModels(false) : true;
  fCatalogue.Forget();
  return false;
}

bool TKalvorAIEngine::Configure() {
  return CheckConnection();
}

bool TKalvorAIEngine::IsConfigured() {
  ClearLastError();
  if (!CheckConnection()) {
    // Only a server on this machine can be started; elsewhere the first answer stands.
    const TServerAddress& address = ServerAddress();
    if (address.Failure || !address.IsLoopback)
      return false;
    // A server that took the listing and then said nothing runs but hangs: another launch cannot
    // help it, and a second listing would only double the host's wait.
    if (LastErrorKind() == TFailureKind::TimedOut)
      return false;
    StartServer();
  }
  // No wait after a launch: a server that is not ready yet is found by a later call. A server
  // elsewhere was just asked; asking again would only double the wait.
  if (ServerAddress().IsLoopback && !CheckConnection())
    return false;
  return !fCatalogue.Models().empty();
}

bool TKalvorAIEngine::IsConfigurable() {
  return fCatalogue.Models().size() < std::size(KnownModels);
}

bool TKalvorAIEngine::IsNeededAppInstalled(int32_t, std::u16string& InstURI,
                                           std::u16string& MsgText) {
  InstURI = kServerDownloadURL;
  // The host's language of registration counts here, not the argument.
  GetLocalizedText(fState->ProgressLanguage, kTextServerNeeded, MsgText);
  return HasUsableServerAddress() && IsServerRunning();
}

bool TKalvorAIEngine::SetProgressCallback(TExternalProgressCallback ACallback, int32_t ALang) {
  fState->ProgressCallback = std::move(ACallback);
  fState->ProgressLanguage = ALang;
  return true;
}

bool TKalvorAIEngine::CancelConfigurationTask() {
  // Ends a running download at once, also one that waits for a silent server; a deletion runs
  // to its end and the flow stops after it.
  fInstall.Cancel();
  return true;
}

bool TKalvorAIEngine::CancelExecTask() {
  fExecCancelled = true;
  fClient.Cancel();
  return true;
}

std::u16string TKalvorAIEngine::EngineProviderHelpURL() {
  return kServerDocumentationURL;
}

std::u16string TKalvorAIEngine::EngineProviderWebURL() {
  return kServerHomePageURL;
}

std::u16string TKalvorAIEngine::EngineDescription(int32_t ALang) {
  return LocalizedText(ALang, kTextEngineDescription);
}

} // namespace kalvor
