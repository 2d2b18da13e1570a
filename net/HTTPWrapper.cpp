#include "HTTPWrapper.h"

#include "CurlGlobal.h"
#include "FileAddress.h"
#include "ReceiveWindow.h"
#include "TlsPeerCheck.h"
#include "platform/Utf16.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <exception>
#include <new>

namespace kalvor {

namespace {

using TClock = std::chrono::steady_clock;

// A quiet answer still reaches the callback this often (curl's progress hook runs at least once
// a second), so the callee can abort a transfer that has stalled.
constexpr auto kIdleReportInterval = std::chrono::seconds(1);
constexpr long kMaxRedirects = 20;
// The schemes a proxy's challenge may be answered with; curl offers those it was built with.
constexpr unsigned long kChallengedProxyAuth =
    CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM | CURLAUTH_NEGOTIATE;

int32_t KiB(int64_t ABytes) {
  return static_cast<int32_t>(std::min<int64_t>(ABytes / 1024, INT32_MAX));
}

std::u16string MessageOf(const std::exception& AFailure) {
  return Utf8ToUtf16(AFailure.what());
}

void ReplaceText(std::u16string& AText, std::u16string_view AFind, std::u16string_view AWith) {
  if (AFind.empty())
    return;
  for (size_t at = AText.find(AFind); at != std::u16string::npos;
       at = AText.find(AFind, at + AWith.size()))
    AText.replace(at, AFind.size(), AWith);
}

std::string TrimLineEnd(std::string_view ALine) {
  while (!ALine.empty() && (ALine.back() == '\r' || ALine.back() == '\n' || ALine.back() == ' '))
    ALine.remove_suffix(1);
  return std::string(ALine);
}

// "HTTP/1.1 407 Proxy Authentication Required": the three digits after the first space.
long StatusCodeOf(std::string_view AStatusLine) {
  const size_t space = AStatusLine.find(' ');
  if (space == std::string_view::npos || AStatusLine.size() < space + 4)
    return 0;
  long code = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (AStatusLine[i] < '0' || AStatusLine[i] > '9')
      return 0;
    code = code * 10 + (AStatusLine[i] - '0');
  }
  return code;
}

} // namespace

struct THTTPWrapper::TImpl final : THTTPClient {
  CURL* Easy = nullptr;
  curl_slist* Headers = nullptr;
  THTTPCallbackProc Callback;
  std::u16string AppliedPassword; // the proxy password handed to curl, kept out of messages
  char ErrorBuffer[CURL_ERROR_SIZE] = {};

  // The running transfer; reset by Perform.
  TReceiveWindow Window;
  std::atomic<bool> AbortRequested{false};
  std::ostream* Sink = nullptr; // Get's stream; receives the body of a successful answer only
  long Status = 0;
  std::string StatusLine;
  bool HeadersReported = false;
  std::u16string Failure; // a failure on our side that ended the transfer
  int64_t BodyBytes = 0;
  curl_off_t Uploaded = 0;
  int32_t LastWork = 0;
  TClock::time_point LastReport;

  TImpl(const TImpl&) = delete;
  TImpl& operator=(const TImpl&) = delete;
  explicit TImpl(THTTPCallbackProc ACallback) : Callback(std::move(ACallback)) {
    EnsureCurlInitialised();
    Easy = curl_easy_init();
    if (!Easy)
      return; // every transfer then fails with a message
    try {
      SetUp();
    } catch (...) {
      curl_easy_cleanup(Easy);
      throw;
    }
  }
  ~TImpl() override {
    if (Easy)
      curl_easy_cleanup(Easy);
    curl_slist_free_all(Headers);
  }

  int64_t ReceivedSize() const override { return Window.Received(); }
  std::string_view ReceivedFrom(int64_t APosition) const override { return Window.From(APosition); }
  void DiscardBefore(int64_t APosition) override { Window.DiscardBefore(APosition); }
  void Disconnect() override { AbortRequested = true; }

  void SetUp();
  void SetRequestHeaders(bool APragma);
  void UseProxy(const THTTPProxySettings& ASettings, unsigned long AAuth, bool ACredentials);
  void UseNoProxy();
  bool Perform(const std::u16string& AURL, const std::string* ABody, std::ostream* ASink,
               std::u16string& AError);
  void NoteFailure(std::u16string AMessage) noexcept;
  void ReportWork(int32_t AKiB) noexcept;

  static size_t OnBody(char* AData, size_t ASize, size_t ACount, void* AImpl);
  static size_t OnHeader(char* AData, size_t ASize, size_t ACount, void* AImpl);
  static int OnProgress(void* AImpl, curl_off_t, curl_off_t, curl_off_t, curl_off_t AUploaded);
  static int OnConnected(void* AImpl, char*, char*, int, int);
};

void THTTPWrapper::TImpl::SetUp() {
  curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(Easy, CURLOPT_ERRORBUFFER, ErrorBuffer);
  curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(Easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(Easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  // The peer's certificate and host name are checked against the system's trust store, and
  // only TLS 1.2 and newer are spoken. Schannel would otherwise refuse every server whose
  // revocation list cannot be fetched (offline, behind a proxy); a revoked certificate still
  // fails.
  curl_easy_setopt(Easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(Easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  curl_easy_setopt(Easy, CURLOPT_PREREQFUNCTION, OnConnected);
  curl_easy_setopt(Easy, CURLOPT_PREREQDATA, this);
  // No proxy until a configuration names one; the environment's proxy variables never count.
  UseNoProxy();
  curl_easy_setopt(Easy, CURLOPT_NOPROXY, "");
  // A tunnel's CONNECT answer is not the server's answer; the callback must not see it.
  curl_easy_setopt(Easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(Easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(Easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(Easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(Easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(Easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(Easy, CURLOPT_NOPROGRESS, 0L);
  SetRequestHeaders(false);
}

void THTTPWrapper::TImpl::SetRequestHeaders(bool APragma) {
  // No "Expect: 100-continue" round trip, and no form content type for a body that is no form.
  curl_slist* list = curl_slist_append(nullptr, "Expect:");
  curl_slist* next = list ? curl_slist_append(list, "Content-Type:") : nullptr;
  if (next && APragma)
    next = curl_slist_append(next, "Pragma: no-cache");
  if (!next) {
    curl_slist_free_all(list);
    throw std::bad_alloc();
  }
  curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, list);
  curl_slist_free_all(Headers);
  Headers = list;
}

void THTTPWrapper::TImpl::UseNoProxy() {
  curl_easy_setopt(Easy, CURLOPT_PROXY, "");
  curl_easy_setopt(Easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
  curl_easy_setopt(Easy, CURLOPT_PROXYUSERNAME, nullptr);
  curl_easy_setopt(Easy, CURLOPT_PROXYPASSWORD, nullptr);
}

void THTTPWrapper::TImpl::UseProxy(const THTTPProxySettings& ASettings, unsigned long AAuth,
                                   bool ACredentials) {
  SetRequestHeaders(true);
  if (ASettings.ProxyAddress.empty()) {
    UseNoProxy();
    return;
  }
  // Always an HTTP proxy, whatever the address looks like; the port is part of the address so
  // that a port curl cannot use fails this attempt instead of falling back to a default.
  const std::string proxy =
      "http://" + Utf16ToUtf8(ASettings.ProxyAddress) + ":" + std::to_string(ASettings.ProxyPort);
  curl_easy_setopt(Easy, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(Easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  curl_easy_setopt(Easy, CURLOPT_PROXYAUTH, AAuth);
  if (ACredentials) {
    AppliedPassword = ASettings.ProxyPassword;
    curl_easy_setopt(Easy, CURLOPT_PROXYUSERNAME, Utf16ToUtf8(ASettings.ProxyUser).c_str());
    curl_easy_setopt(Easy, CURLOPT_PROXYPASSWORD, Utf16ToUtf8(ASettings.ProxyPassword).c_str());
  } else {
    curl_easy_setopt(Easy, CURLOPT_PROXYUSERNAME, nullptr);
    curl_easy_setopt(Easy, CURLOPT_PROXYPASSWORD, nullptr);
  }
}

void THTTPWrapper::TImpl::NoteFailure(std::u16string AMessage) noexcept {
  try {
    // Proxy passwords must not reach a message the host may show or log.
    ReplaceText(AMessage, AppliedPassword, u"***");
    ReplaceText(AMessage, HTTPModuleSettings().ProxyPassword, u"***");
    HTTPModuleSettings().HTTPLastError = std::move(AMessage);
  } catch (...) {
    HTTPModuleSettings().HTTPLastError.clear();
  }
}

void THTTPWrapper::TImpl::ReportWork(int32_t AKiB) noexcept {
  LastWork = AKiB;
  LastReport = TClock::now();
  // A failing callee does not stop the transfer.
  try {
    Callback(*this, kHTTPMsgWork, AKiB);
  } catch (const std::exception& failure) {
    NoteFailure(MessageOf(failure));
  } catch (...) {
    NoteFailure(u"The progress callback failed.");
  }
}

size_t THTTPWrapper::TImpl::OnBody(char* AData, size_t ASize, size_t ACount, void* AImpl) {
  TImpl& t = *static_cast<TImpl*>(AImpl);
  const size_t bytes = ASize * ACount;
  if (t.AbortRequested)
    return 0;
  try {
    if (t.Sink && t.Status >= 200 && t.Status < 300 &&
        !t.Sink->write(AData, static_cast<std::streamsize>(bytes))) {
      t.Failure = u"The answer could not be written to the stream.";
      return 0;
    }
    t.BodyBytes += static_cast<int64_t>(bytes);
    if (t.Callback) {
      t.Window.Append(AData, bytes);
      t.ReportWork(KiB(t.BodyBytes));
    }
  } catch (const std::bad_alloc&) {
    t.Failure = u"There is not enough memory for the answer.";
    return 0;
  } catch (...) {
    t.Failure = u"The answer could not be written to the stream.";
    return 0;
  }
  return t.AbortRequested ? 0 : bytes;
}

size_t THTTPWrapper::TImpl::OnHeader(char* AData, size_t ASize, size_t ACount, void* AImpl) {
  TImpl& t = *static_cast<TImpl*>(AImpl);
  const size_t bytes = ASize * ACount;
  const std::string_view line(AData, bytes);
  try {
    // Each answer (a redirect, a proxy's challenge, the final one) starts with its status line
    // and ends its headers with an empty line.
    if (line.substr(0, 5) == "HTTP/") {
      t.StatusLine = TrimLineEnd(line);
      t.Status = StatusCodeOf(t.StatusLine);
      t.HeadersReported = false;
    } else if ((line == "\r\n" || line == "\n") && t.Status >= 200 && !t.HeadersReported) {
      t.HeadersReported = true;
      if (t.Callback)
        t.Callback(t, kHTTPMsgHeaders, 0);
    }
  } catch (const std::exception& failure) {
    // A failing callee ends the request here, unlike during progress.
    t.Failure = MessageOf(failure);
    return 0;
  } catch (...) {
    t.Failure = u"The headers callback failed.";
    return 0;
  }
  return t.AbortRequested ? 0 : bytes;
}

int THTTPWrapper::TImpl::OnProgress(void* AImpl, curl_off_t, curl_off_t, curl_off_t,
                                    curl_off_t AUploaded) {
  TImpl& t = *static_cast<TImpl*>(AImpl);
  if (t.Callback && !t.AbortRequested) {
    if (AUploaded > t.Uploaded) {
      t.Uploaded = AUploaded;
      t.ReportWork(KiB(AUploaded));
    } else if (TClock::now() - t.LastReport >= kIdleReportInterval) {
      t.ReportWork(t.LastWork);
    }
  }
  return t.AbortRequested ? 1 : 0;
}

// After the connection is set up and before the request goes out.
int THTTPWrapper::TImpl::OnConnected(void* AImpl, char*, char*, int, int) {
  TImpl& t = *static_cast<TImpl*>(AImpl);
  try {
    std::string reason;
    if (CheckTlsPeer(t.Easy, reason))
      return CURL_PREREQFUNC_OK;
    t.Failure = Utf8ToUtf16(reason);
  } catch (...) {
    t.Failure = u"The server's certificate could not be checked.";
  }
  return CURL_PREREQFUNC_ABORT;
}

bool THTTPWrapper::TImpl::Perform(const std::u16string& AURL, const std::string* ABody,
                                  std::ostream* ASink, std::u16string& AError) {
  if (!Easy) {
    AError = u"The HTTP client could not be created.";
    return false;
  }
  const std::string url = Utf16ToUtf8(AURL);
  Window.Reset();
  AbortRequested = false;
  Sink = ASink;
  Status = 0;
  StatusLine.clear();
  HeadersReported = false;
  Failure.clear();
  BodyBytes = 0;
  Uploaded = 0;
  LastWork = 0;
  LastReport = TClock::now();
  ErrorBuffer[0] = 0;

  curl_easy_setopt(Easy, CURLOPT_URL, url.c_str());
  if (ABody) {
    curl_easy_setopt(Easy, CURLOPT_POST, 1L);
    curl_easy_setopt(Easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ABody->size()));
    curl_easy_setopt(Easy, CURLOPT_POSTFIELDS, ABody->data());
  } else {
    curl_easy_setopt(Easy, CURLOPT_HTTPGET, 1L);
  }
  const CURLcode result = curl_easy_perform(Easy);
  // The answer is not kept once the transfer is over.
  Sink = nullptr;
  Window.Reset();

  long status = 0;
  curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &status);
  if (!Failure.empty())
    AError = Failure;
  else if (AbortRequested)
    AError = u"The transfer was aborted.";
  else if (result != CURLE_OK)
    AError = Utf8ToUtf16(ErrorBuffer[0] ? ErrorBuffer : curl_easy_strerror(result));
  else if (status < 200 || status >= 300)
    AError = StatusLine.empty() ? u"HTTP status " + Utf8ToUtf16(std::to_string(status))
                                : Utf8ToUtf16(StatusLine);
  else
    return true;
  return false;
}

THTTPWrapper::THTTPWrapper(THTTPCallbackProc ACallback)
    : fImpl(std::make_unique<TImpl>(std::move(ACallback))) {
  ApplyProxyMode();
}

THTTPWrapper::~THTTPWrapper() {
  if (!fImpl->Callback)
    return;
  try {
    fImpl->Callback(*fImpl, kHTTPMsgDestroy, 0);
  } catch (const std::exception& failure) {
    fImpl->NoteFailure(MessageOf(failure));
  } catch (...) {
    fImpl->NoteFailure(u"The callback failed while the HTTP client was closed.");
  }
}

void THTTPWrapper::HTTPNoProxy() {
  if (fImpl->Easy)
    fImpl->UseNoProxy();
}

void THTTPWrapper::HTTPBasicAuthProxy() {
  const THTTPProxySettings& s = HTTPModuleSettings();
  // With basic as the only scheme curl sends the credentials with the first request.
  if (fImpl->Easy)
    fImpl->UseProxy(s, CURLAUTH_BASIC, !s.ProxyUser.empty() && !s.ProxyPassword.empty());
}

void THTTPWrapper::HTTPAdvancedAuthProxy() {
  // With several schemes curl sends no credentials until the proxy's challenge names one.
  if (fImpl->Easy)
    fImpl->UseProxy(HTTPModuleSettings(), kChallengedProxyAuth, true);
}

void THTTPWrapper::Get(const std::u16string& AURL, std::ostream& AStream) {
  std::u16string error;
  try {
    if (IsFileAddress(AURL) ? CopyFileAddressToStream(AURL, AStream, error)
                            : fImpl->Perform(AURL, nullptr, &AStream, error))
      return;
  } catch (const std::exception& failure) {
    error = MessageOf(failure);
  }
  fImpl->NoteFailure(std::move(error));
}

bool THTTPWrapper::Post(const std::u16string& AURL, const std::string& ABody) {
  std::u16string error;
  try {
    if (fImpl->Perform(AURL, &ABody, nullptr, error))
      return true;
  } catch (const std::exception& failure) {
    error = MessageOf(failure);
  }
  fImpl->NoteFailure(std::move(error));
  return false;
}

bool PostWithProxyFallback(const std::u16string& AURL, const std::string& ABody,
                           THTTPCallbackProc ACallback) {
  try {
    THTTPWrapper wrapper(std::move(ACallback));
    const THTTPProxySettings& s = HTTPModuleSettings();
    using TConfiguration = void (THTTPWrapper::*)();
    TConfiguration sequence[3] = {};
    size_t count = 0;
    if (s.ProxyAddress.empty()) {
      sequence[count++] = &THTTPWrapper::HTTPNoProxy;
    } else {
      if (!s.ProxyUser.empty() && !s.ProxyPassword.empty())
        sequence[count++] = &THTTPWrapper::HTTPAdvancedAuthProxy;
      sequence[count++] = &THTTPWrapper::HTTPBasicAuthProxy;
      sequence[count++] = &THTTPWrapper::HTTPNoProxy;
    }
    // One client throughout: what an earlier configuration set and a later one does not touch
    // (the no-cache pragma) stays.
    for (size_t i = 0; i < count; ++i) {
      (wrapper.*sequence[i])();
      if (wrapper.Post(AURL, ABody))
        return true;
    }
  } catch (const std::exception& failure) {
    try {
      HTTPModuleSettings().HTTPLastError = MessageOf(failure);
    } catch (...) {
      HTTPModuleSettings().HTTPLastError.clear();
    }
  }
  return false;
}

} // namespace kalvor
