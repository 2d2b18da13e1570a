#include "RESTClient.h"

#include "AnswerLimits.h"
#include "CurlFailure.h"
#include "CurlGlobal.h"
#include "TlsPeerCheck.h"
#include "TransferLoop.h"
#include "platform/Utf16.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <stdexcept>
#include <vector>

namespace kalvor {

struct TRESTRequest::TTransfer {
  CURL* Easy = nullptr;
  CURLM* Multi = nullptr;
  char ErrorBuffer[CURL_ERROR_SIZE] = {};
  bool TooLarge = false;
  bool OutOfMemory = false;

  TTransfer() {
    EnsureCurlInitialised();
    Easy = curl_easy_init();
    Multi = curl_multi_init();
    if (!Easy || !Multi)
      throw std::runtime_error("The HTTP transport could not be initialised.");
  }
  ~TTransfer() {
    if (Multi)
      curl_multi_cleanup(Multi);
    if (Easy)
      curl_easy_cleanup(Easy);
  }
};

namespace {

using TClock = std::chrono::steady_clock;

struct TSink {
  TRESTResponse* Response;
  bool* TooLarge;
  bool* OutOfMemory;
  TClock::time_point LastActivity; // bytes last went out or came in
  curl_off_t Moved = 0;            // bytes sent and received so far
};

int NoteProgress(void* ASink, curl_off_t, curl_off_t ADownloaded, curl_off_t,
                 curl_off_t AUploaded) noexcept {
  auto* sink = static_cast<TSink*>(ASink);
  if (ADownloaded + AUploaded != sink->Moved) {
    sink->Moved = ADownloaded + AUploaded;
    sink->LastActivity = TClock::now();
  }
  return 0;
}

// Returning less than the size given ends the transfer at once, before more memory is taken.
size_t WriteBody(char* AData, size_t ASize, size_t ACount, void* ASink) noexcept {
  auto* sink = static_cast<TSink*>(ASink);
  const size_t bytes = ASize * ACount;
  sink->LastActivity = TClock::now();
  std::string& content = sink->Response->RawContent;
  if (bytes > kMaxAnswerBytes - content.size()) {
    *sink->TooLarge = true;
    return 0;
  }
  try {
    content.append(AData, bytes);
    return bytes;
  } catch (const std::bad_alloc&) {
    *sink->OutOfMemory = true;
    return 0; // aborts the transfer
  }
}

// Called from inside curl: nothing may be thrown from here.
size_t ReadHeader(char* AData, size_t ASize, size_t ACount, void* ASink) noexcept {
  auto* sink = static_cast<TSink*>(ASink);
  const std::string_view line(AData, ASize * ACount);
  sink->LastActivity = TClock::now();
  // "HTTP/1.1 404 Not Found\r\n": a new status line starts a new answer (after a redirect or 100).
  if (line.substr(0, 5) == "HTTP/") {
    const size_t code = line.find(' ');
    const size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
    std::string_view text =
        reason == std::string_view::npos ? std::string_view() : line.substr(reason + 1);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
      text.remove_suffix(1);
    try {
      sink->Response->StatusText.assign(text);
    } catch (...) {
      *sink->OutOfMemory = true;
      return 0; // aborts the transfer
    }
  }
  return ASize * ACount;
}

// curl's pre-request hook: the HTTP wrapper's second certificate check, for an https server.
struct TPeerCheck {
  CURL* Easy;
  std::string Refusal;
  bool Refused = false;
};

// Called from inside curl: nothing may be thrown from here.
int CheckPeer(void* ACheck, char*, char*, int, int) noexcept {
  auto* check = static_cast<TPeerCheck*>(ACheck);
  try {
    if (CheckTlsPeer(check->Easy, check->Refusal))
      return CURL_PREREQFUNC_OK;
  } catch (...) {
    check->Refusal.clear();
  }
  check->Refused = true;
  return CURL_PREREQFUNC_ABORT;
}

// "404 Not Found"; the server's reason phrase is cut, it ends up in an error text.
std::u16string StatusMessage(const TRESTResponse& AResponse) {
  std::u16string message = Utf8ToUtf16(std::to_string(AResponse.StatusCode));
  if (!AResponse.StatusText.empty())
    message += u" " + CutText(Utf8ToUtf16(AResponse.StatusText), kMaxQuotedErrorChars);
  return message;
}

} // namespace

std::u16string TRESTResponse::Content() const {
  return Utf8ToUtf16(RawContent);
}

void TRESTResponse::Clear() {
  StatusCode = 0;
  StatusText.clear();
  RawContent.clear();
  ErrorMessage.clear();
}

TRESTRequest::TRESTRequest(TRESTClient& AClient, TRESTResponse& AResponse)
    : fClient(AClient), fResponse(AResponse) {}

TRESTRequest::~TRESTRequest() = default;

void TRESTRequest::ClearBody() {
  fBody.clear();
  fBodyContentType.clear();
}

void TRESTRequest::SetBody(std::string ABody, std::u16string AContentType) {
  fBody = std::move(ABody);
  fBodyContentType = std::move(AContentType);
}

std::u16string TRESTRequest::FullURL() const {
  std::u16string url = fClient.BaseURL;
  if (!Resource.empty()) {
    if (url.empty() || url.back() != u'/')
      url += u'/';
    url += Resource;
  }
  return url;
}

namespace {

TFailure Failure(TFailureKind AKind, const std::string& AText) {
  return {AKind, Utf8ToUtf16(AText)};
}

} // namespace

TFailure TRESTRequest::Execute(const std::atomic<bool>* AStop) noexcept {
  try {
    return Perform(AStop);
  } catch (const std::bad_alloc&) {
    return {TFailureKind::OutOfMemory, u"There is not enough memory for the request."};
  } catch (...) {
    return {TFailureKind::Transport, u"The HTTP transfer failed."};
  }
}

TFailure TRESTRequest::Perform(const std::atomic<bool>* AStop) {
  {
    // Under the lock: a canceller sets AStop, then calls Cancel, so it either finds this
    // execution running or has set the flag already.
    std::lock_guard<std::mutex> lock(fCancelLock);
    fRunning = true;
    fCancelled = AStop && *AStop;
  }
  struct TRunningGuard {
    TRESTRequest& Request;
    ~TRunningGuard() {
      std::lock_guard<std::mutex> lock(Request.fCancelLock);
      Request.fRunning = false;
    }
  } runningGuard{*this};
  if (fCancelled)
    return Failure(TFailureKind::Cancelled, "The request was cancelled.");

  // Built outside the lock: the first one initialises libcurl, which may take a while, and a
  // cancel from another thread must not wait for that.
  if (!fTransfer) {
    auto transfer = std::make_unique<TTransfer>();
    std::lock_guard<std::mutex> lock(fCancelLock);
    fTransfer = std::move(transfer);
  }
  TTransfer& t = *fTransfer;
  CURL* easy = t.Easy;
  fResponse.Clear();
  t.ErrorBuffer[0] = 0;
  t.TooLarge = false;
  t.OutOfMemory = false;
  TSink sink{&fResponse, &t.TooLarge, &t.OutOfMemory, TClock::now()};

  const std::string url = Utf16ToUtf8(FullURL());
  // Every text is made before the list is, so nothing can throw while curl's list is held.
  std::vector<std::string> headerLines;
  auto addHeader = [&headerLines](const char* AName, const std::u16string& AValue) {
    if (!AValue.empty())
      headerLines.push_back(std::string(AName) + ": " + Utf16ToUtf8(AValue));
  };
  addHeader("Accept", Accept.empty() ? fClient.Accept : Accept);
  addHeader("Accept-Charset", AcceptCharset.empty() ? fClient.AcceptCharset : AcceptCharset);
  const bool hasBody = !fBody.empty() || Method == TRESTMethod::Post || Method == TRESTMethod::Put;
  if (hasBody)
    addHeader("Content-Type", fBodyContentType.empty() ? fClient.ContentType : fBodyContentType);
  // Large bodies would otherwise wait for a 100-continue answer first.
  headerLines.push_back("Expect:");
  const std::string userAgent = Utf16ToUtf8(fClient.UserAgent);
  curl_slist* headers = nullptr;
  for (const std::string& line : headerLines)
    if (curl_slist* next = curl_slist_append(headers, line.c_str()))
      headers = next;

  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.ErrorBuffer);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Only the proxy the client names, never one from the environment.
  const std::string proxy = fClient.Proxy ? fClient.Proxy->CurlProxy() : std::string();
  const std::string proxyUser = fClient.Proxy ? Utf16ToUtf8(fClient.Proxy->User) : std::string();
  const std::string proxyPassword =
      fClient.Proxy ? Utf16ToUtf8(fClient.Proxy->Password) : std::string();
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, fClient.Proxy ? "" : "*");
  curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyUser.empty() ? nullptr : proxyUser.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD,
                   proxyPassword.empty() ? nullptr : proxyPassword.c_str());
  // An https server is checked as the HTTP wrapper checks one.
  RequireVerifiedTls(easy);
  TPeerCheck peerCheck{easy, {}};
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, CheckPeer);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &peerCheck);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &sink);
  const long connectTimeout = ConnectTimeoutMs ? ConnectTimeoutMs : fClient.ConnectTimeoutMs;
  const long readTimeout = ReadTimeoutMs ? ReadTimeoutMs : fClient.ReadTimeoutMs;
  if (connectTimeout > 0)
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeout);
  // The read time-out is a silence limit, checked in the loop below to the millisecond.
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, NoteProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &sink);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  switch (Method) {
  case TRESTMethod::Get:
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    break;
  case TRESTMethod::Post:
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    break;
  case TRESTMethod::Put:
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
    break;
  case TRESTMethod::Delete:
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
    break;
  }
  if (hasBody || !fBody.empty()) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, fBody.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(fBody.size()));
  }

  const TTransferOutcome outcome =
      DriveTransfer(t.Multi, easy, std::chrono::milliseconds(readTimeout), sink.LastActivity,
                    [this] { return fCancelled.load(); });
  const bool finished = outcome.Finished;
  const CURLcode result = outcome.Result;
  const bool silent = outcome.Silent;
  curl_slist_free_all(headers);

  if (fCancelled && !finished)
    return Failure(TFailureKind::Cancelled, "The request was cancelled.");
  if (silent && !finished)
    return SilenceFailure(std::chrono::milliseconds(readTimeout), u"request");
  if (!finished)
    return Failure(TFailureKind::Transport, "The HTTP transfer failed.");
  if (t.TooLarge || t.OutOfMemory) {
    // The part received is of no use, and its memory may be what the next call needs.
    std::string().swap(fResponse.RawContent);
    return Failure(t.TooLarge ? TFailureKind::TooLarge : TFailureKind::OutOfMemory,
                   "The answer is too large to be received.");
  }
  if (peerCheck.Refused)
    return Failure(TFailureKind::TLS, peerCheck.Refusal.empty()
                                          ? "The server's certificate could not be checked."
                                          : peerCheck.Refusal);
  if (result != CURLE_OK) {
    const std::string detail = t.ErrorBuffer[0] ? t.ErrorBuffer : curl_easy_strerror(result);
    const TFailureKind kind = CurlFailureKind(result);
    // curl's words name a port but not the address the user set; the user has to see both.
    if (kind == TFailureKind::Refused || kind == TFailureKind::TimedOut)
      return {kind, u"No server answers at " + FullURL() + u": " + Utf8ToUtf16(detail)};
    return Failure(kind, detail);
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  fResponse.StatusCode = static_cast<int32_t>(status);
  if (status >= 500)
    return {TFailureKind::HTTPStatus, StatusMessage(fResponse)};
  if (status >= 300) {
    fResponse.ErrorMessage = StatusMessage(fResponse);
    if (OnHTTPProtocolError)
      OnHTTPProtocolError(fResponse);
    if (fClient.OnHTTPProtocolError)
      fClient.OnHTTPProtocolError(fResponse);
  }
  if (OnAfterExecute)
    OnAfterExecute();
  return {};
}

void TRESTRequest::Cancel() {
  std::lock_guard<std::mutex> lock(fCancelLock);
  if (!fRunning)
    return;
  // While the transport is still being set up the flag alone stops the transfer before it starts.
  fCancelled = true;
  if (fTransfer)
    curl_multi_wakeup(fTransfer->Multi);
}

} // namespace kalvor
