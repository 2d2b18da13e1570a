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
      fReadAddress(ASettings.ReadAddress), fRESTClient(std::make_unique<TRESTClient>()),
      fRESTResponse(std::make_unique<TRESTResponse>()),
      fRESTRequest(std::make_unique<TRESTRequest>(*fRESTClient, *fRESTResponse)),
      fCatalogue(*fState, *fRESTRequest,
                 {ASettings.ListingSilenceLimit, ASettings.BackgroundListingSilenceLimit}),
      fPullSilenceLimit(ASettings.PullSilenceLimit),
      fDeleteSilenceLimit(ASettings.DeleteSilenceLimit) {
  // Otherwise the base address stays empty until ServerAddress has read it: construction runs
  // under the loader lock, where neither the environment nor the registry may be read, and a
  // request that skipped ServerAddress fails instead of reaching a default silently.
  if (!ASettings.BaseURL.empty()) {
    fAddress = TServerAddress::Default();
    fAddress->BaseURL = ASettings.BaseURL;
    fAddress->Host.clear(); // not parsed: whatever the maker named
    fRESTClient->BaseURL = ASettings.BaseURL;
  }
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

const TServerAddress& TKalvorAIEngine::ServerAddress() {
  if (!fAddress) {
    fAddress = fReadAddress ? fReadAddress() : ReadServerAddress();
    fProxy = ReadProxyFor(*fAddress);
    fRESTClient->Proxy = ProxyForServer(fProxy, fAddress->IsLoopback);
    fRESTClient->BaseURL = fAddress->Failure ? std::u16string() : fAddress->BaseURL;
  }
  return *fAddress;
}

TFailure TKalvorAIEngine::ExecuteServerRequest() {
  if (const TFailure& failure = ServerAddress().Failure) {
    // No stale answer may stand in for the missing one.
    fRESTResponse->Clear();
    return failure;
  }
  return fRESTRequest->Execute(&fExecCancelled);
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
  if (!FillModels(true))
    return false;
  const int32_t status = fRESTResponse->StatusCode;
  return status >= 200 && status < 300;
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
  fDownload.Cancel();
  return true;
}

bool TKalvorAIEngine::CancelExecTask() {
  fExecCancelled = true;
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
