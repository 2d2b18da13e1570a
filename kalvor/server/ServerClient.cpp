/*
 * Sends requests to the model server over one reused REST request and turns each outcome,
 * exceptions included, into a TServerResult. The address, key, proxy and API choice are read on
 * the first call that needs the address, unless the constructor was given an address, and
 * UseAddress then carries them into the REST client. Send fills the request, runs it and moves the
 * answer out, masking secrets in its status and failure texts. Cancel is the counterpart for
 * another thread: it ends a running transfer and wakes a Wait.
 */
#include "kalvor/server/ServerClient.h"

#include "platform/Utf16.h"

namespace kalvor {

namespace {

constexpr char16_t kJson[] = u"application/json";
// The client headers are fixed; the server is told who asks by this name.
constexpr char16_t kUserAgent[] = u"CorvantaAIClient";

} // namespace

TServerClient::TServerClient(TServerClientSettings ASettings,
                             std::function<TServerAddress()> AReadAddress)
    : fSettings(std::move(ASettings)), fReadAddress(std::move(AReadAddress)) {
  fClient.Accept = kJson;
  fClient.AcceptCharset = u"UTF-8";
  fClient.UserAgent = kUserAgent;
  fClient.ContentType = kJson;
  // With an address given, no settings are read later; otherwise fReadAddress stays uncalled until
  // Address() is first used.
  if (fSettings.Address) {
    // An address given whole names its API as it stands, the server's own unless said.
    if (!fSettings.Api)
      fSettings.Api = TApiChoice();
    UseAddress();
  }
  fRequest = std::make_unique<TRESTRequest>(fClient, fResponse);
}

TServerClient::~TServerClient() = default;

// The filled optional marks the settings as read. An address that holds a failure fills it too, so
// a failed read is kept and not repeated.
const TServerAddress& TServerClient::Address() {
  if (!fSettings.Address)
    ReadSettings();
  return *fSettings.Address;
}

// Replaces what comes from the settings but leaves ConnectTimeout and Silence as the constructor
// got them.
void TServerClient::ReadSettings() {
  TServerSettings read =
      ReadServerSettings(fReadAddress ? fReadAddress() : ReadServerAddress(), fSettings.Api);
  fSettings.Address = std::move(read.Address);
  fSettings.Api = std::move(read.Api);
  fSettings.Key = std::move(read.Key);
  fSettings.KeepAlive = std::move(read.KeepAlive);
  fSettings.Proxy = std::move(read.Proxy);
  UseAddress();
}

// Needs fSettings.Address to be set. A missing API choice means the server's own API, and a failed
// address leaves the base URL empty.
void TServerClient::UseAddress() {
  const TServerAddress& address = *fSettings.Address;
  fApi = fSettings.Api && fSettings.Api->Kind == TServerApiKind::OpenAi
             ? static_cast<const IServerApi*>(&fOpenAiApi)
             : &fKalvorApi;
  fClient.BaseURL = address.Failure ? std::u16string() : address.BaseURL;
  fClient.Proxy = ProxyForServer(fSettings.Proxy, address.IsLoopback);
  fClient.HeaderLines = KeyHeaderLines();
}

std::vector<std::string> TServerClient::KeyHeaderLines() {
  if (!fSettings.Key.IsSet())
    return {};
  return {"Authorization: " + AuthorizationHeaderValue(fSettings.Key)};
}

// Joins with exactly one slash when the base ends in one or none: a base ending in "/v1" or "/v1/"
// and "models" both end in "/v1/models". An empty resource gives the base as it is.
std::u16string TServerClient::ResourceURL(std::u16string_view AResource) {
  std::u16string url = Address().BaseURL;
  if (!AResource.empty()) {
    if (url.empty() || url.back() != u'/')
      url += u'/';
    url += AResource;
  }
  return url;
}

TServerRoute TServerClient::RouteTo(std::u16string_view AResource) {
  TServerRoute route;
  // Must come first: its call of Address() may be the one that reads the key and proxy used below.
  route.URL = ResourceURL(AResource);
  route.HeaderLines = KeyHeaderLines();
  if (const std::optional<TProxyAddress> proxy =
          ProxyForServer(fSettings.Proxy, Address().IsLoopback))
    route.Proxy = *proxy;
  return route;
}

// Masks its own copy of the status, so the caller may pass raw server text.
TFailure TServerClient::KeyRefused(std::u16string_view AStatus) {
  std::u16string status(AStatus);
  MaskSecrets(status);
  return {TFailureKind::KeyRefused, KeyRefusal(fSettings.Key.IsSet(), status)};
}

void TServerClient::MaskSecrets(std::u16string& AText) const {
  if (fSettings.Key.IsSet())
    AText = MaskApiKey(AText, fSettings.Key);
  AText = MaskProxyPasswordIn(AText, fSettings.Proxy);
}

TServerClientSettings TServerClient::SettingsForWorker() {
  // Forces the settings to be read, so the copy holds an address and a client built from it reads
  // none itself.
  Address();
  return fSettings;
}

TServerResult TServerClient::Send(TServerRequest ARequest,
                                  const std::atomic<bool>* AStop) noexcept {
  TServerResult result;
  try {
    // A failed address ends here, before anything is sent.
    if (const TFailure& failure = Address().Failure) {
      result.Failure = failure;
      return result;
    }
    TRESTRequest& request = *fRequest;
    request.Method = ARequest.Method;
    request.Resource = ARequest.Resource;
    // A streamed body wins over a text one. With neither, the body must be cleared, because the
    // request object is reused.
    if (ARequest.StreamedBody)
      request.SetBody(std::move(ARequest.StreamedBody), kJson);
    else if (ARequest.Body.empty())
      request.ClearBody();
    else
      request.SetBody(std::move(ARequest.Body), kJson);
    request.ConnectTimeoutMs = static_cast<long>(fSettings.ConnectTimeout.count());
    // A request's own silence limit counts only above zero; at zero the client's setting applies.
    request.ReadTimeoutMs = static_cast<long>(
        (ARequest.Silence.count() > 0 ? ARequest.Silence : fSettings.Silence).count());
    request.TimeLimitMs = static_cast<long>(ARequest.TimeLimit.count());
    result.Failure = request.Execute(AStop);
    result.Status = fResponse.StatusCode;
    result.StatusMessage = std::move(fResponse.ErrorMessage);
    // A gateway or proxy may echo the secret it refused: masked before any text is made from it.
    MaskSecrets(result.StatusMessage);
    MaskSecrets(result.Failure.Text);
    // Sending it again, or asking otherwise, would be refused the same way.
    if (!result.Failure && (result.Status == 401 || result.Status == 403))
      result.Failure = KeyRefused(result.StatusMessage);
    result.Body = std::move(fResponse.RawContent);
    // The members moved from above are left in an unspecified state, so the response is reset
    // before the next request.
    fResponse.Clear();
    // The body copy is not kept: a 10 MiB request must not stay in memory twice.
    request.ClearBody();
  } catch (const std::bad_alloc&) {
    // Drops whatever was already filled in, so a failure never comes with half an answer.
    result = {};
    result.Failure = {TFailureKind::OutOfMemory, u"There is not enough memory for the request."};
  } catch (...) {
    result = {};
    result.Failure = {TFailureKind::Transport, u"The HTTP transfer failed."};
  }
  return result;
}

// Does not set the stop flag. The caller must set it first, or a woken Wait finds it still false
// and goes on waiting.
void TServerClient::Cancel() {
  {
    // Under the lock: a waiter is either before its check of the stop flag or already waiting.
    std::lock_guard<std::mutex> lock(fWaitLock);
    fWaitEnd.notify_all();
  }
  fRequest->Cancel();
}

// Returns true when the whole duration passed and false when AStop was set, at once if it already
// was.
bool TServerClient::Wait(std::chrono::milliseconds ADuration, const std::atomic<bool>& AStop) {
  std::unique_lock<std::mutex> lock(fWaitLock);
  return !fWaitEnd.wait_for(lock, ADuration, [&AStop] { return AStop.load(); });
}

} // namespace kalvor
