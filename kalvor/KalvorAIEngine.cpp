// Construction, the connection and configuration checks (handed to the connection part) and the
// engine's fixed answers. Requests themselves live with the part that sends them.
#include "kalvor/KalvorAIEngine.h"
#include "kalvor/Addresses.h"
#include "kalvor/EngineParts.h"
#include "kalvor/EngineSettings.h"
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

TKalvorAIEngine::TParts::TParts(const TKalvorEngineSettings& ASettings)
    : Client(ClientSettings(ASettings), ASettings.ReadAddress),
      Catalogue(Models, Client,
                {ASettings.ListingSilenceLimit, ASettings.BackgroundListingSilenceLimit},
                &ExecCancelled),
      ContextWindow(Client, ExecCancelled),
      Text(Client, Catalogue, ContextWindow, TranslationMemory, ExecCancelled,
           ASettings.LoadingWaitLimit),
      Connection(Client, Catalogue, ServerProgram(ASettings),
                 ASettings.LaunchProgram.empty() ? ServerProgram(ASettings)
                                                 : ASettings.LaunchProgram),
      Install(Progress, Catalogue, Client,
              {ASettings.PullSilenceLimit, ASettings.DeleteSilenceLimit}) {}

TKalvorAIEngine::TKalvorAIEngine(const TKalvorEngineSettings& ASettings)
    : fParts(std::make_unique<TParts>(ASettings)) {}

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
  return fParts->Client.Address();
}

void TKalvorAIEngine::SetLastError(const TFailure& AFailure) {
  TFailure masked = AFailure;
  fParts->Client.MaskSecrets(masked.Text);
  std::lock_guard<std::mutex> lock(fLastErrorLock);
  fLastError = std::move(masked);
}

bool TKalvorAIEngine::ServerManagesModels() {
  return fParts->Client.Api().Capabilities().Models != nullptr;
}

bool TKalvorAIEngine::HasUsableServerAddress() {
  if (const TFailure& failure = ServerAddress().Failure) {
    SetLastError(failure);
    return false;
  }
  return true;
}

bool TKalvorAIEngine::Finish(bool AOk, const TFailure& AFailure) {
  SetLastError(AFailure);
  return AOk;
}

bool TKalvorAIEngine::IsServerRunning() {
  const TServerConnection::TCheck check = fParts->Connection.IsServerRunning();
  return Finish(check.Ok, check.Failure);
}

void TKalvorAIEngine::StartServer() {
  fParts->Connection.StartServer();
}

bool TKalvorAIEngine::Init() {
  // The background listing copies the client, so the address is settled before it starts.
  if (!ServerAddress().Failure)
    FillModelsAsync();
  return true;
}

bool TKalvorAIEngine::CheckConnection() {
  const TServerConnection::TCheck check = fParts->Connection.CheckConnection();
  return Finish(check.Ok, check.Failure);
}

bool TKalvorAIEngine::Configure() {
  return CheckConnection();
}

bool TKalvorAIEngine::IsConfigured() {
  const TServerConnection::TCheck check = fParts->Connection.IsConfigured();
  return Finish(check.Ok, check.Failure);
}

bool TKalvorAIEngine::IsConfigurable() {
  return fParts->Catalogue.Models().size() < std::size(KnownModels);
}

bool TKalvorAIEngine::IsNeededAppInstalled(int32_t, std::u16string& InstURI,
                                           std::u16string& MsgText) {
  InstURI = kServerDownloadURL;
  // The host's language of registration counts here, not the argument.
  GetLocalizedText(fParts->Progress.ProgressLanguage, kTextServerNeeded, MsgText);
  return IsServerRunning();
}

bool TKalvorAIEngine::SetProgressCallback(TExternalProgressCallback ACallback, int32_t ALang) {
  fParts->Progress.ProgressCallback = std::move(ACallback);
  fParts->Progress.ProgressLanguage = ALang;
  return true;
}

bool TKalvorAIEngine::CancelConfigurationTask() {
  // Ends a running download at once, also one that waits for a silent server; a deletion runs
  // to its end and the flow stops after it.
  fParts->Install.Cancel();
  return true;
}

bool TKalvorAIEngine::CancelExecTask() {
  fParts->ExecCancelled = true;
  fParts->Client.Cancel();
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
