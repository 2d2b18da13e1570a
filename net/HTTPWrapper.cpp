#include "HTTPWrapper.h"

#include "AnswerLimits.h"
#include "CurlFailure.h"
#include "CurlGlobal.h"
#include "FileAddress.h"
#include "TlsPeerCheck.h"
#include "TransferCancel.h"
#include "TransferLoop.h"
#include "platform/ParseInt.h"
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
  const std::string_view digits = AStatusLine.substr(space + 1, 3);
  if (digits.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  return static_cast<long>(ParseDecimal(digits, 0, 999).value_or(0));
}

bool StartsWithNoCase(std::string_view AText, std::string_view APrefix) {
  if (AText.size() < APrefix.size())
    return false;
  for (size_t i = 0; i < APrefix.size(); ++i) {
    const char a = AText[i] >= 'A' && AText[i] <= 'Z' ? static_cast<char>(AText[i] + 32) : AText[i];
    if (a != APrefix[i])
      return false;
  }
  return true;
}

std::string UrlPart(CURLU* AURL, CURLUPart APart) {
  char* part = nullptr;
  if (curl_url_get(AURL, APart, &part, CURLU_DEFAULT_PORT) != CURLUE_OK)
    return {};
  std::string text(part);
  curl_free(part);
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  return text;
}

// Resolves ALocation against ABase into ATarget; true when both have the same scheme, host and
// port. A location that cannot be read counts as another address.
bool SameOrigin(const char* ABase, const std::string& ALocation, std::string& ATarget) {
  ATarget = ALocation;
  std::unique_ptr<CURLU, void (*)(CURLU*)> base(curl_url(), curl_url_cleanup);
  std::unique_ptr<CURLU, void (*)(CURLU*)> target(curl_url(), curl_url_cleanup);
  if (!base || !target || !ABase || curl_url_set(base.get(), CURLUPART_URL, ABase, 0) ||
      curl_url_set(target.get(), CURLUPART_URL, ABase, 0) ||
      curl_url_set(target.get(), CURLUPART_URL, ALocation.c_str(), 0))
    return false;
  char* resolved = nullptr;
  if (curl_url_get(target.get(), CURLUPART_URL, &resolved, 0) == CURLUE_OK) {
    ATarget = resolved;
    curl_free(resolved);
  }
  for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT})
    if (UrlPart(base.get(), part) != UrlPart(target.get(), part))
      return false;
  return true;
}

} // namespace

struct THTTPWrapper::TImpl final : THTTPClient, ITransferWaker {
  CURL* Easy = nullptr;
  CURLM* Multi = nullptr;
  curl_slist* Headers = nullptr;
  THTTPCallbackProc Callback;
  THTTPTransferOptions Options;
  std::u16string AppliedPassword; // the proxy password handed to curl, kept out of messages
  char ErrorBuffer[CURL_ERROR_SIZE] = {};

  // The running transfer; reset by Perform.
  std::atomic<bool> AbortRequested{false};
  std::ostream* Sink = nullptr; // Get's stream; receives the body of a successful answer only
  long Status = 0;
  std::string StatusLine;
  std::string Location;           // of the answer whose headers are arriving
  bool FollowingRedirect = false; // the current answer is a redirect curl goes on to follow
  bool HeadersReported = false;
  TFailure Failure; // a failure on our side that ended the transfer
  int64_t BodyBytes = 0;
  curl_off_t Uploaded = 0;
  curl_off_t Downloaded = 0;
  int32_t LastWork = 0;
  TClock::time_point LastReport;
  TClock::time_point LastActivity; // bytes last went out or came in

  TImpl(const TImpl&) = delete;
  TImpl& operator=(const TImpl&) = delete;
  TImpl(THTTPCallbackProc ACallback, THTTPTransferOptions AOptions)
      : Callback(std::move(ACallback)), Options(std::move(AOptions)) {
    EnsureCurlInitialised();
    Easy = curl_easy_init();
    Multi = curl_multi_init();
    if (!Easy || !Multi)
      return; // every transfer then fails with a message
    try {
      SetUp();
    } catch (...) {
      Release();
      throw;
    }
  }
  ~TImpl() override { Release(); }
  void Release() noexcept {
    if (Multi)
      curl_multi_cleanup(Multi);
    if (Easy)
      curl_easy_cleanup(Easy);
    Multi = nullptr;
    Easy = nullptr;
    curl_slist_free_all(Headers);
    Headers = nullptr;
  }

  void Disconnect() override { AbortRequested = true; }
  void Wake() noexcept override { curl_multi_wakeup(Multi); }

  bool CancelRequested() const {
    return AbortRequested || (Options.Cancel && Options.Cancel->IsCancelled());
  }
  void NoteActivity() { LastActivity = TClock::now(); }

  void SetUp();
  void SetRequestHeaders(bool APragma);
  void UseProxy(const THTTPProxySettings& ASettings, unsigned long AAuth, bool ACredentials);
  void UseNoProxy();
  TFailure Perform(const std::u16string& AURL, const std::string* ABody, std::ostream* ASink);
  TFailure RunTransfer();
  void NoteFailure(std::u16string AMessage) noexcept;
  void ReportWork(int32_t AKiB) noexcept;
  bool EndOfHeaders();

  static size_t OnBody(char* AData, size_t ASize, size_t ACount, void* AImpl);
  static size_t OnHeader(char* AData, size_t ASize, size_t ACount, void* AImpl);
  static int OnProgress(void* AImpl, curl_off_t, curl_off_t ADownloaded, curl_off_t,
                        curl_off_t AUploaded);
  static int OnConnected(void* AImpl, char*, char*, int, int);
};

void THTTPWrapper::TImpl::SetUp() {
  curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(Easy, CURLOPT_ERRORBUFFER, ErrorBuffer);
  curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(Easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(Easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  RequireVerifiedTls(Easy);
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
  t.NoteActivity();
  if (t.CancelRequested())
    return 0;
  try {
    if (t.Sink && t.Status >= 200 && t.Status < 300 &&
        !t.Sink->write(AData, static_cast<std::streamsize>(bytes))) {
      t.Failure = {TFailureKind::Transport, u"The answer could not be written to the stream."};
      return 0;
    }
    t.BodyBytes += static_cast<int64_t>(bytes);
    if (t.Options.Receiver && !t.FollowingRedirect &&
        !t.Options.Receiver(std::string_view(AData, bytes))) {
      t.AbortRequested = true;
      return 0;
    }
    if (t.Callback)
      t.ReportWork(KiB(t.BodyBytes));
  } catch (const std::bad_alloc&) {
    t.Failure = {TFailureKind::OutOfMemory, u"There is not enough memory for the answer."};
    return 0;
  } catch (...) {
    t.Failure = {TFailureKind::Transport, u"The answer could not be received."};
    return 0;
  }
  return t.CancelRequested() ? 0 : bytes;
}

// The empty line after an answer's headers. False when the transfer must end here.
bool THTTPWrapper::TImpl::EndOfHeaders() {
  FollowingRedirect = false;
  if (Status >= 300 && Status < 400 && !Location.empty()) {
    // curl follows this redirect as soon as the answer is over; only the same server may be
    // asked, or the body would be posted to an address nobody chose.
    char* current = nullptr;
    curl_easy_getinfo(Easy, CURLINFO_EFFECTIVE_URL, &current);
    std::string target;
    if (!SameOrigin(current, Location, target)) {
      Failure = {TFailureKind::Redirect, u"The server redirected the request to another address (" +
                                             CutText(Utf8ToUtf16(target), kMaxQuotedErrorChars) +
                                             u"); the redirect was not followed."};
      return false;
    }
    FollowingRedirect = true;
  }
  if (Status >= 200 && !HeadersReported) {
    HeadersReported = true;
    if (Callback)
      Callback(*this, kHTTPMsgHeaders, 0);
  }
  return true;
}

size_t THTTPWrapper::TImpl::OnHeader(char* AData, size_t ASize, size_t ACount, void* AImpl) {
  TImpl& t = *static_cast<TImpl*>(AImpl);
  const size_t bytes = ASize * ACount;
  const std::string_view line(AData, bytes);
  t.NoteActivity();
  try {
    // Each answer (a redirect, a proxy's challenge, the final one) starts with its status line
    // and ends its headers with an empty line.
    if (line.substr(0, 5) == "HTTP/") {
      t.StatusLine = TrimLineEnd(line);
      t.Status = StatusCodeOf(t.StatusLine);
      t.Location.clear();
      t.HeadersReported = false;
    } else if (StartsWithNoCase(line, "location:")) {
      std::string_view value = line.substr(9);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      t.Location = TrimLineEnd(value);
    } else if (line == "\r\n" || line == "\n") {
      if (!t.EndOfHeaders())
        return 0;
    }
  } catch (const std::bad_alloc&) {
    t.Failure = {TFailureKind::OutOfMemory, u"There is not enough memory for the answer."};
    return 0;
  } catch (const std::exception& failure) {
    // A failing callee ends the request here, unlike during progress.
    t.Failure = {TFailureKind::Transport, MessageOf(failure)};
    return 0;
  } catch (...) {
    t.Failure = {TFailureKind::Transport, u"The headers callback failed."};
    return 0;
  }
  return t.CancelRequested() ? 0 : bytes;
}

int THTTPWrapper::TImpl::OnProgress(void* AImpl, curl_off_t, curl_off_t ADownloaded, curl_off_t,
                                    curl_off_t AUploaded) {
  TImpl& t = *static_cast<TImpl*>(AImpl);
  if (ADownloaded != t.Downloaded) {
    t.Downloaded = ADownloaded;
    t.NoteActivity();
  }
  if (t.Callback && !t.CancelRequested()) {
    if (AUploaded > t.Uploaded) {
      t.Uploaded = AUploaded;
      t.NoteActivity();
      t.ReportWork(KiB(AUploaded));
    } else if (TClock::now() - t.LastReport >= kIdleReportInterval) {
      t.ReportWork(t.LastWork);
    }
  }
  return t.CancelRequested() ? 1 : 0;
}

// After the connection is set up and before the request goes out.
int THTTPWrapper::TImpl::OnConnected(void* AImpl, char*, char*, int, int) {
  TImpl& t = *static_cast<TImpl*>(AImpl);
  try {
    std::string reason;
    if (CheckTlsPeer(t.Easy, reason))
      return CURL_PREREQFUNC_OK;
    t.Failure = {TFailureKind::TLS, Utf8ToUtf16(reason)};
  } catch (...) {
    t.Failure = {TFailureKind::TLS, u"The server's certificate could not be checked."};
  }
  return CURL_PREREQFUNC_ABORT;
}

// Drives the prepared transfer through the multi interface, so a cancel from another thread
// (curl_multi_wakeup) and the silence limit end it whether or not bytes arrive.
TFailure THTTPWrapper::TImpl::RunTransfer() {
  if (Options.Cancel)
    Options.Cancel->Attach(this);
  const TTransferOutcome outcome = DriveTransfer(Multi, Easy, Options.SilenceLimit, LastActivity,
                                                 [this] { return CancelRequested(); });
  if (Options.Cancel)
    Options.Cancel->Detach();
  if (!outcome.Started)
    return {TFailureKind::Transport, u"The HTTP transfer could not be started."};
  const bool finished = outcome.Finished;
  const CURLcode result = outcome.Result;
  const bool silent = outcome.Silent;

  if (Failure)
    return Failure;
  if (CancelRequested() && !(finished && result == CURLE_OK))
    return {TFailureKind::Cancelled, u"The transfer was aborted."};
  if (silent)
    return SilenceFailure(Options.SilenceLimit, u"transfer");
  if (!finished)
    return {TFailureKind::Transport, u"The HTTP transfer failed."};
  if (result != CURLE_OK)
    return {CurlFailureKind(result),
            Utf8ToUtf16(ErrorBuffer[0] ? ErrorBuffer : curl_easy_strerror(result))};
  long status = 0;
  curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300)
    return {TFailureKind::HTTPStatus, StatusLine.empty()
                                          ? u"HTTP status " + Utf8ToUtf16(std::to_string(status))
                                          : CutText(Utf8ToUtf16(StatusLine), kMaxQuotedErrorChars)};
  return {};
}

TFailure THTTPWrapper::TImpl::Perform(const std::u16string& AURL, const std::string* ABody,
                                      std::ostream* ASink) {
  if (!Easy || !Multi)
    return {TFailureKind::Transport, u"The HTTP client could not be created."};
  const std::string url = Utf16ToUtf8(AURL);
  AbortRequested = false;
  Sink = ASink;
  Status = 0;
  StatusLine.clear();
  Location.clear();
  FollowingRedirect = false;
  HeadersReported = false;
  Failure = {};
  BodyBytes = 0;
  Uploaded = 0;
  Downloaded = 0;
  LastWork = 0;
  LastReport = TClock::now();
  LastActivity = LastReport;
  ErrorBuffer[0] = 0;

  curl_easy_setopt(Easy, CURLOPT_URL, url.c_str());
  if (ABody) {
    curl_easy_setopt(Easy, CURLOPT_POST, 1L);
    curl_easy_setopt(Easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ABody->size()));
    curl_easy_setopt(Easy, CURLOPT_POSTFIELDS, ABody->data());
  } else {
    curl_easy_setopt(Easy, CURLOPT_HTTPGET, 1L);
  }
  TFailure failure = RunTransfer();
  Sink = nullptr;
  return failure;
}

THTTPWrapper::THTTPWrapper(THTTPCallbackProc ACallback, THTTPTransferOptions AOptions)
    : fImpl(std::make_unique<TImpl>(std::move(ACallback), std::move(AOptions))) {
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
  TFailure failure;
  try {
    std::u16string error;
    if (IsFileAddress(AURL)) {
      if (CopyFileAddressToStream(AURL, AStream, error))
        return;
      failure = {TFailureKind::Transport, std::move(error)};
    } else {
      failure = fImpl->Perform(AURL, nullptr, &AStream);
      if (!failure)
        return;
    }
  } catch (const std::bad_alloc&) {
    failure = {TFailureKind::OutOfMemory, u"There is not enough memory for the transfer."};
  } catch (const std::exception& error) {
    failure = {TFailureKind::Transport, MessageOf(error)};
  }
  fImpl->NoteFailure(std::move(failure.Text));
}

TFailure THTTPWrapper::Post(const std::u16string& AURL, const std::string& ABody) {
  TFailure failure;
  try {
    failure = fImpl->Perform(AURL, &ABody, nullptr);
    if (!failure)
      return failure;
  } catch (const std::bad_alloc&) {
    failure = {TFailureKind::OutOfMemory, u"There is not enough memory for the transfer."};
  } catch (const std::exception& error) {
    failure = {TFailureKind::Transport, MessageOf(error)};
  }
  fImpl->NoteFailure(failure.Text);
  // The caller sees the same text as HTTPLastError, the password masked.
  failure.Text = HTTPModuleSettings().HTTPLastError;
  return failure;
}

TFailure PostWithProxyFallback(const std::u16string& AURL, const std::string& ABody,
                               THTTPCallbackProc ACallback, THTTPTransferOptions AOptions) {
  TFailure failure{TFailureKind::Transport, u"The HTTP transfer failed."};
  try {
    THTTPWrapper wrapper(std::move(ACallback), std::move(AOptions));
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
      failure = wrapper.Post(AURL, ABody);
      // A stop request holds for every way of reaching the server.
      if (!failure || failure.Kind == TFailureKind::Cancelled)
        return failure;
    }
  } catch (const std::bad_alloc&) {
    failure = {TFailureKind::OutOfMemory, u"There is not enough memory for the transfer."};
    HTTPModuleSettings().HTTPLastError.clear();
  } catch (const std::exception& error) {
    try {
      failure = {TFailureKind::Transport, MessageOf(error)};
      HTTPModuleSettings().HTTPLastError = failure.Text;
    } catch (...) {
      HTTPModuleSettings().HTTPLastError.clear();
    }
  }
  return failure;
}

} // namespace kalvor
