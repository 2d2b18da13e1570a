// Construction, the connection and configuration checks (handed to the connection part) and the
// engine's fixed answers. Requests themselves live with the part that sends them.
#include "kalvor/KalvorAIEngine.h"
#include "kalvor/Addresses.h"
#include "kalvor/install/LocalizedText.h"
#include "kalvor/models/ModelTables.h"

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
    settings.Api = TApiChoice();
    if (ASettings.Api)
      settings.Api->Kind = *ASettings.Api;
    if (!ASettings.ApiKey.empty())
      settings.Key = ParseApiKey(ASettings.ApiKey, TApiKeySource::Environment);
    if (!ASettings.KeepAlive.empty()) {
      settings.KeepAlive = ParseKeepAlive(ASettings.KeepAlive, TKeepAliveSource::Environment);
      if (settings.KeepAlive.Failure) {
        settings.Address->Failure = settings.KeepAlive.Failure;
        settings.Address->BaseURL.clear();
      }
    }
  }
  return settings;
}

std::u16string ServerProgram(const TKalvorEngineSettings& ASettings) {
  return ASettings.ServerProgram.empty() ? u"kalvor" : ASettings.ServerProgram;
}

} // namespace

TKalvorAIEngine::TKalvorAIEngine() : TKalvorAIEngine(TKalvorEngineSettings{}) {}

TKalvorAIEngine::TKalvorAIEngine(const TKalvorEngineSettings& ASettings)
    : fState(ASettings.State ? ASettings.State : &GlobalModuleState()),
      fClient(ClientSettings(ASettings), ASettings.ReadAddress),
      fCatalogue(*fState, fClient,
                 {ASettings.ListingSilenceLimit, ASettings.BackgroundListingSilenceLimit},
                 &fExecCancelled),
      fText(fClient, fCatalogue, fContextWindow, *fState->TranslationMemory, fExecCancelled,
            ASettings.LoadingWaitLimit),
      fConnection(fClient, fCatalogue, ServerProgram(ASettings),
                  ASettings.LaunchProgram.empty() ? ServerProgram(ASettings)
                                                  : ASettings.LaunchProgram),
      fInstall(*fState, fCatalogue, fClient,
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

bool TKalvorAIEngine::Finish(const TServerConnection::TCheck& ACheck) {
  SetLastError(ACheck.Failure);
  return ACheck.Ok;
}

bool TKalvorAIEngine::IsServerRunning() {
  return Finish(fConnection.IsServerRunning());
}

void TKalvorAIEngine::StartServer() {
  fConnection.StartServer();
}

bool TKalvorAIEngine::Init() {
  // The background listing copies the client, so the address is settled before it starts.
  if (!ServerAddress().Failure)
    FillModelsAsync();
  return true;
}

bool TKalvorAIEngine::CheckConnection() {
  return Finish(fConnection.CheckConnection());
}

bool TKalvorAIEngine::Configure() {
  return CheckConnection();
}

bool TKalvorAIEngine::IsConfigured() {
  return Finish(fConnection.IsConfigured());
}

bool TKalvorAIEngine::IsConfigurable() {
  return fCatalogue.Models().size() < std::size(KnownModels);
}

bool TKalvorAIEngine::IsNeededAppInstalled(int32_t, std::u16string& InstURI,
                                           std::u16string& MsgText) {
  InstURI = kServerDownloadURL;
  // The host's language of registration counts here, not the argument.
  GetLocalizedText(fState->ProgressLanguage, kTextServerNeeded, MsgText);
  return IsServerRunning();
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
