// Construction, the server process, the connection and configuration checks and the engine's
// fixed answers. Requests themselves live with the concern that sends them.
#include "Addresses.h"
#include "KalvorAIEngine.h"
#include "LocalizedText.h"
#include "ModelTables.h"

#include "platform/Launch.h"
#include "platform/Process.h"

#include <iterator>

namespace kalvor {

namespace {

constexpr long kRequestConnectTimeoutMs = 5000;
constexpr long kReadTimeoutMs = 3600000;
constexpr long kInfoReadTimeoutMs = 30000;
constexpr long kClientConnectTimeoutMs = 200;

} // namespace

TKalvorAIEngine::TKalvorAIEngine() : TKalvorAIEngine(TKalvorEngineSettings{}) {}

TKalvorAIEngine::TKalvorAIEngine(const TKalvorEngineSettings& ASettings)
    : fState(ASettings.State ? ASettings.State : &GlobalModuleState()),
      fServerProgram(ASettings.ServerProgram.empty() ? u"kalvor" : ASettings.ServerProgram),
      fLaunchProgram(ASettings.LaunchProgram.empty() ? fServerProgram : ASettings.LaunchProgram),
      fRESTClient(std::make_unique<TRESTClient>()),
      fRESTResponse(std::make_unique<TRESTResponse>()),
      fRESTRequest(std::make_unique<TRESTRequest>(*fRESTClient, *fRESTResponse)),
      fCatalogue(*fState, *fRESTRequest) {
  fRESTClient->BaseURL = ASettings.BaseURL.empty() ? kServerBaseURL : ASettings.BaseURL;
  ConfigureRESTObjects();
}

TKalvorAIEngine::~TKalvorAIEngine() = default;

void TKalvorAIEngine::ConfigureRESTObjects() {
  TRESTClient& client = *fRESTClient;
  client.Accept = u"application/json";
  client.AcceptCharset = u"UTF-8";
  client.UserAgent = u"CorvantaAIClient";
  client.ContentType = u"application/json";
  client.ConnectTimeoutMs = kClientConnectTimeoutMs;
  client.ReadTimeoutMs = kReadTimeoutMs;

  TRESTRequest& request = *fRESTRequest;
  request.Accept = u"application/json";
  request.AcceptCharset = u"UTF-8";
  request.Method = TRESTMethod::Post;
  request.ClearBody();
  request.ConnectTimeoutMs = kRequestConnectTimeoutMs;
  request.ReadTimeoutMs = kReadTimeoutMs;
  // An error status is recorded while the request runs; what the answer says may still
  // replace it (the server's "error" text).
  request.OnHTTPProtocolError = [this](const TRESTResponse& AResponse) {
    SetLastError({TFailureKind::HTTPStatus, AResponse.ErrorMessage});
  };

  // Quick questions: a server that does not answer them soon just means no knowledge.
  fInfoRequest.Accept = u"application/json";
  fInfoRequest.AcceptCharset = u"UTF-8";
  fInfoRequest.ConnectTimeoutMs = kRequestConnectTimeoutMs;
  fInfoRequest.ReadTimeoutMs = kInfoReadTimeoutMs;
}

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

bool TKalvorAIEngine::IsServerRunning() {
  return IsProcessRunning(ExecutableImageName(fServerProgram));
}

void TKalvorAIEngine::StartServer() {
  LaunchDetached(fLaunchProgram, u"serve");
}

bool TKalvorAIEngine::Init() {
  FillModelsAsync();
  return true;
}

bool TKalvorAIEngine::CheckConnection() {
  if (IsServerRunning())
    return FillModels(false);
  fCatalogue.Forget();
  return false;
}

bool TKalvorAIEngine::Configure() {
  return CheckConnection();
}

bool TKalvorAIEngine::IsConfigured() {
  if (!CheckConnection())
    StartServer();
  // No wait after a launch: a server that is not ready yet is found by a later call.
  if (!CheckConnection())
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
  return IsServerRunning();
}

bool TKalvorAIEngine::SetProgressCallback(TExternalProgressCallback ACallback, int32_t ALang) {
  fState->ProgressCallback = std::move(ACallback);
  fState->ProgressLanguage = ALang;
  return true;
}

bool TKalvorAIEngine::CancelConfigurationTask() {
  ConfigCanceled = true;
  // Wakes a download that waits for a silent server; a deletion stops after it has ended.
  fPullCancel.Cancel();
  return true;
}

bool TKalvorAIEngine::CancelExecTask() {
  fInfoRequest.Cancel();
  fRESTRequest->Cancel();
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
