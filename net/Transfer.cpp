#include "Transfer.h"

#include "AnswerLimits.h"
#include "BodySource.h"
#include "CurlFailure.h"
#include "CurlGlobal.h"
#include "SameOrigin.h"
#include "TlsPeerCheck.h"
#include "TransferCancel.h"
#include "TransferLoop.h"
#include "platform/AsciiCase.h"
#include "platform/ParseInt.h"
#include "platform/StatusLine.h"
#include "platform/Utf16.h"

#include <curl/curl.h>

#include <cstdio>
#include <exception>
#include <new>

namespace kalvor {

namespace {

using TClock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 20;
// curl's buffer for a request body (its default is 64 KiB); allocated once a handle first sends
// one.
constexpr long kUploadBufferBytes = 512 * 1024;
// The schemes a proxy's challenge may be answered with; curl offers those it was built with.
constexpr unsigned long kChallengedProxyAuth =
    CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM | CURLAUTH_NEGOTIATE;

std::string_view TrimLineEnd(std::string_view ALine) {
  while (!ALine.empty() && (ALine.back() == '\r' || ALine.back() == '\n' || ALine.back() == ' '))
    ALine.remove_suffix(1);
  return ALine;
}

std::string_view HeaderValue(std::string_view ALine, size_t ANameLength) {
  std::string_view value = ALine.substr(ANameLength);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
    value.remove_prefix(1);
  return TrimLineEnd(value);
}

} // namespace

struct TTransfer::TImpl final : ITransferWaker {
  CURL* Easy = nullptr;
  CURLM* Multi = nullptr;
  char ErrorBuffer[CURL_ERROR_SIZE] = {};

  // What the handle holds now: a request sets only what differs from the one before.
  curl_slist* Headers = nullptr;
  std::vector<std::string> AppliedHeaders;
  std::string AppliedUserAgent;
  long AppliedConnectTimeout = 0;
  long AppliedTimeLimit = 0;
  std::optional<TProxyRoute> AppliedProxy;
  bool AppliedFollow = false;

  // The running transfer; set up by Begin.
  const TTransferRequest* Request = nullptr;
  TTransferResult* Result = nullptr;
  size_t MaxAnswerBytes = kMaxAnswerBytes;
  TFailure Failure;               // what ended the transfer on our side, made where it happened
  std::string Location;           // of the answer whose headers are arriving
  int64_t ContentLength = -1;     // of the answer whose headers are arriving; -1: none given
  bool FollowingRedirect = false; // the current answer is a redirect curl goes on to follow
  bool HeadersReported = false;
  int64_t BodyBytes = 0;
  curl_off_t Uploaded = 0;
  curl_off_t Downloaded = 0;
  TClock::time_point LastActivity; // bytes last went out or came in

  TImpl() = default;
  TImpl(const TImpl&) = delete;
  TImpl& operator=(const TImpl&) = delete;
  ~TImpl() {
    if (Multi)
      curl_multi_cleanup(Multi);
    if (Easy)
      curl_easy_cleanup(Easy);
    curl_slist_free_all(Headers);
  }

  void Wake() noexcept override { curl_multi_wakeup(Multi); }
  bool Stopped() const { return Failure || (Request->Cancel && Request->Cancel->IsCancelled()); }
  void NoteActivity() { LastActivity = TClock::now(); }
  // The first failure is the one that counts.
  void Take(TFailure AFailure) {
    if (AFailure && !Failure)
      Failure = std::move(AFailure);
  }
  // For the catch blocks inside curl's callbacks: the kind holds even when the text cannot be
  // made.
  void Take(TFailureKind AKind, const char16_t* AText) noexcept {
    if (Failure)
      return;
    Failure.Kind = AKind;
    try {
      Failure.Text = AText;
    } catch (...) {
    }
  }

  bool Open();
  void Apply(const TTransferRequest& ARequest);
  void ApplyHeaders(const std::vector<std::string>& ALines);
  void ApplyProxy(const std::optional<TProxyRoute>& ARoute);
  void Begin(const TTransferRequest& ARequest, TTransferResult& AResult);
  TFailure Run();
  bool EndOfHeaders();
  TFailure KeepBody(std::string_view AChunk);

  static size_t OnBody(char* AData, size_t ASize, size_t ACount, void* AImpl) noexcept;
  static size_t OnUpload(char* AData, size_t ASize, size_t ACount, void* AImpl) noexcept;
  static int OnUploadSeek(void* AImpl, curl_off_t AOffset, int AOrigin) noexcept;
  static size_t OnHeader(char* AData, size_t ASize, size_t ACount, void* AImpl) noexcept;
  static int OnProgress(void* AImpl, curl_off_t, curl_off_t ADownloaded, curl_off_t,
                        curl_off_t AUploaded) noexcept;
  static int OnConnected(void* AImpl, char*, char*, int, int) noexcept;
};

// The rules every request shares, set once for the handle's life.
bool TTransfer::TImpl::Open() {
  if (Easy)
    return true;
  EnsureCurlInitialised();
  Easy = curl_easy_init();
  Multi = curl_multi_init();
  if (!Easy || !Multi)
    return false;
  curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(Easy, CURLOPT_ERRORBUFFER, ErrorBuffer);
  curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(Easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(Easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  RequireVerifiedTls(Easy);
  curl_easy_setopt(Easy, CURLOPT_PREREQFUNCTION, OnConnected);
  curl_easy_setopt(Easy, CURLOPT_PREREQDATA, this);
  // No proxy unless a request names one; the environment's proxy variables never count.
  curl_easy_setopt(Easy, CURLOPT_PROXY, "");
  curl_easy_setopt(Easy, CURLOPT_NOPROXY, "");
  // A tunnel's CONNECT answer is not the server's answer; no receiver must see it.
  curl_easy_setopt(Easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(Easy, CURLOPT_WRITEDATA, this);
  // A body of megabytes goes out in large pieces: fewer calls into the writer and the socket.
  curl_easy_setopt(Easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
  curl_easy_setopt(Easy, CURLOPT_READFUNCTION, OnUpload);
  curl_easy_setopt(Easy, CURLOPT_READDATA, this);
  curl_easy_setopt(Easy, CURLOPT_SEEKFUNCTION, OnUploadSeek);
  curl_easy_setopt(Easy, CURLOPT_SEEKDATA, this);
  curl_easy_setopt(Easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(Easy, CURLOPT_HEADERDATA, this);
  // The progress hook keeps the activity clock and lets a stop end a transfer between bytes.
  curl_easy_setopt(Easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(Easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(Easy, CURLOPT_NOPROGRESS, 0L);
  return true;
}

void TTransfer::TImpl::ApplyHeaders(const std::vector<std::string>& ALines) {
  if (Headers && ALines == AppliedHeaders)
    return;
  std::vector<std::string> lines = ALines; // copied first: nothing throws while curl's list is held
  curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) {
      curl_slist_free_all(list);
      throw std::bad_alloc();
    }
    list = next;
  }
  curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, list);
  curl_slist_free_all(Headers);
  Headers = list;
  AppliedHeaders = std::move(lines);
}

void TTransfer::TImpl::ApplyProxy(const std::optional<TProxyRoute>& ARoute) {
  if (ARoute == AppliedProxy)
    return;
  if (!ARoute) {
    curl_easy_setopt(Easy, CURLOPT_PROXY, "");
    curl_easy_setopt(Easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
    curl_easy_setopt(Easy, CURLOPT_PROXYUSERNAME, nullptr);
    curl_easy_setopt(Easy, CURLOPT_PROXYPASSWORD, nullptr);
  } else {
    // The port is part of the address, so a port curl cannot use fails the request instead of
    // falling back to a default.
    curl_easy_setopt(Easy, CURLOPT_PROXY, ARoute->Address.c_str());
    curl_easy_setopt(Easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    // With basic as the only scheme curl sends the credentials with the first request; with
    // several it sends none until the proxy's challenge names one.
    curl_easy_setopt(Easy, CURLOPT_PROXYAUTH,
                     ARoute->AnswerChallenge ? kChallengedProxyAuth
                                             : static_cast<unsigned long>(CURLAUTH_BASIC));
    const bool credentials = !ARoute->User.empty() || !ARoute->Password.empty();
    curl_easy_setopt(Easy, CURLOPT_PROXYUSERNAME, credentials ? ARoute->User.c_str() : nullptr);
    curl_easy_setopt(Easy, CURLOPT_PROXYPASSWORD, credentials ? ARoute->Password.c_str() : nullptr);
  }
  AppliedProxy = ARoute;
}

void TTransfer::TImpl::Apply(const TTransferRequest& ARequest) {
  curl_easy_setopt(Easy, CURLOPT_URL, ARequest.URL.c_str());
  ApplyHeaders(ARequest.HeaderLines);
  if (ARequest.UserAgent != AppliedUserAgent) {
    curl_easy_setopt(Easy, CURLOPT_USERAGENT,
                     ARequest.UserAgent.empty() ? nullptr : ARequest.UserAgent.c_str());
    AppliedUserAgent = ARequest.UserAgent;
  }
  const long connectTimeout = static_cast<long>(ARequest.ConnectTimeout.count());
  if (connectTimeout != AppliedConnectTimeout) {
    curl_easy_setopt(Easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeout > 0 ? connectTimeout : 0L);
    AppliedConnectTimeout = connectTimeout;
  }
  const long timeLimit = static_cast<long>(ARequest.TimeLimit.count());
  if (timeLimit != AppliedTimeLimit) {
    curl_easy_setopt(Easy, CURLOPT_TIMEOUT_MS, timeLimit > 0 ? timeLimit : 0L);
    AppliedTimeLimit = timeLimit;
  }
  ApplyProxy(ARequest.Proxy);
  if (ARequest.FollowSameOriginRedirects != AppliedFollow) {
    curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, ARequest.FollowSameOriginRedirects ? 1L : 0L);
    AppliedFollow = ARequest.FollowSameOriginRedirects;
  }
  // The method and the body differ from request to request; setting them is cheap. The body of
  // the request before is no longer valid, so it is always replaced.
  const bool posts = !ARequest.Body.empty() || ARequest.BodySource ||
                     ARequest.Method == THTTPMethod::Post || ARequest.Method == THTTPMethod::Put;
  curl_easy_setopt(Easy, CURLOPT_CUSTOMREQUEST,
                   ARequest.Method == THTTPMethod::Put      ? "PUT"
                   : ARequest.Method == THTTPMethod::Delete ? "DELETE"
                                                            : nullptr);
  if (IBodySource* source = ARequest.BodySource) {
    // No fields: curl asks the read function for the bytes, and the seek function to start
    // again when it sends the request once more.
    source->Rewind();
    curl_easy_setopt(Easy, CURLOPT_POST, 1L);
    curl_easy_setopt(Easy, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(Easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(source->Size()));
  } else if (posts) {
    curl_easy_setopt(Easy, CURLOPT_POST, 1L);
    curl_easy_setopt(Easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(ARequest.Body.size()));
    curl_easy_setopt(Easy, CURLOPT_POSTFIELDS, ARequest.Body.data());
  } else {
    curl_easy_setopt(Easy, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(Easy, CURLOPT_HTTPGET, 1L);
  }
}

void TTransfer::TImpl::Begin(const TTransferRequest& ARequest, TTransferResult& AResult) {
  Request = &ARequest;
  Result = &AResult;
  MaxAnswerBytes = ARequest.MaxAnswerBytes ? ARequest.MaxAnswerBytes : kMaxAnswerBytes;
  Failure = {};
  Location.clear();
  ContentLength = -1;
  FollowingRedirect = false;
  HeadersReported = false;
  BodyBytes = 0;
  Uploaded = 0;
  Downloaded = 0;
  ErrorBuffer[0] = 0;
  NoteActivity();
}

// The empty line after an answer's headers. False when the transfer must end here.
bool TTransfer::TImpl::EndOfHeaders() {
  const long status = Result->Status;
  FollowingRedirect = false;
  if (Request->FollowSameOriginRedirects && status >= 300 && status < 400 && !Location.empty()) {
    // curl follows this redirect as soon as the answer is over; only the same server may be
    // asked, or the body would be posted to an address nobody chose.
    char* current = nullptr;
    curl_easy_getinfo(Easy, CURLINFO_EFFECTIVE_URL, &current);
    std::string target;
    if (!SameOrigin(current, Location, target)) {
      Take({TFailureKind::Redirect, u"The server redirected the request to another address (" +
                                        CutText(Utf8ToUtf16(target), kMaxQuotedErrorChars) +
                                        u"); the redirect was not followed."});
      return false;
    }
    FollowingRedirect = true;
  }
  if (status >= 200 && !HeadersReported) {
    HeadersReported = true;
    if (Request->Receiver)
      Take(Request->Receiver->OnHeaders(status));
  }
  // A kept body of known length takes its memory once: no regrowth and copy of tens of MiB, and
  // an answer that announces more than the limit is refused before its bytes arrive.
  if (!Request->Receiver && !FollowingRedirect && ContentLength >= 0) {
    if (static_cast<uint64_t>(ContentLength) > MaxAnswerBytes)
      Take({TFailureKind::TooLarge, u"The answer is too large to be received."});
    else
      Result->Body.reserve(static_cast<size_t>(ContentLength));
  }
  return !Failure;
}

TFailure TTransfer::TImpl::KeepBody(std::string_view AChunk) {
  std::string& body = Result->Body;
  if (AChunk.size() > MaxAnswerBytes - body.size())
    return {TFailureKind::TooLarge, u"The answer is too large to be received."};
  try {
    body.append(AChunk.data(), AChunk.size());
  } catch (const std::bad_alloc&) {
    return {TFailureKind::OutOfMemory, u"The answer is too large to be received."};
  }
  return {};
}

// Returning less than the size given ends the transfer at once. Called from inside curl:
// nothing may be thrown from here.
size_t TTransfer::TImpl::OnBody(char* AData, size_t ASize, size_t ACount, void* AImpl) noexcept {
  TImpl& t = *static_cast<TImpl*>(AImpl);
  const size_t bytes = ASize * ACount;
  t.NoteActivity();
  if (t.Stopped())
    return 0;
  try {
    const std::string_view chunk(AData, bytes);
    t.BodyBytes += static_cast<int64_t>(bytes);
    if (!t.FollowingRedirect)
      t.Take(t.Request->Receiver ? t.Request->Receiver->OnBody(chunk, t.Result->Status)
                                 : t.KeepBody(chunk));
    if (t.Request->Receiver && !t.Failure)
      t.Take(t.Request->Receiver->OnProgress(t.BodyBytes, t.Uploaded, true));
  } catch (const std::bad_alloc&) {
    t.Take(TFailureKind::OutOfMemory, u"There is not enough memory for the answer.");
  } catch (...) {
    t.Take(TFailureKind::Transport, u"The answer could not be received.");
  }
  return t.Stopped() ? 0 : bytes;
}

size_t TTransfer::TImpl::OnUpload(char* AData, size_t ASize, size_t ACount, void* AImpl) noexcept {
  TImpl& t = *static_cast<TImpl*>(AImpl);
  t.NoteActivity();
  if (t.Stopped())
    return CURL_READFUNC_ABORT;
  IBodySource* source = t.Request->BodySource;
  return source ? source->Read(AData, ASize * ACount) : 0;
}

int TTransfer::TImpl::OnUploadSeek(void* AImpl, curl_off_t AOffset, int AOrigin) noexcept {
  IBodySource* source = static_cast<TImpl*>(AImpl)->Request->BodySource;
  // curl only ever starts a body again from its first byte.
  if (!source || AOffset != 0 || AOrigin != SEEK_SET)
    return CURL_SEEKFUNC_CANTSEEK;
  source->Rewind();
  return CURL_SEEKFUNC_OK;
}

size_t TTransfer::TImpl::OnHeader(char* AData, size_t ASize, size_t ACount, void* AImpl) noexcept {
  TImpl& t = *static_cast<TImpl*>(AImpl);
  const size_t bytes = ASize * ACount;
  const std::string_view line(AData, bytes);
  t.NoteActivity();
  try {
    // Each answer (a redirect, a proxy's challenge, the final one) starts with its status line
    // and ends its headers with an empty line.
    if (line.substr(0, 5) == "HTTP/") {
      t.Result->StatusLine.assign(TrimLineEnd(line));
      t.Result->Status = StatusCodeOf(t.Result->StatusLine);
      t.Result->Body.clear();
      t.Location.clear();
      t.ContentLength = -1;
      t.HeadersReported = false;
    } else if (StartsWithAscii(line, "location:")) {
      t.Location.assign(HeaderValue(line, 9));
    } else if (StartsWithAscii(line, "content-length:")) {
      t.ContentLength = ParseDecimal(HeaderValue(line, 15), 0, INT64_MAX).value_or(-1);
    } else if (line == "\r\n" || line == "\n") {
      if (!t.EndOfHeaders())
        return 0;
    }
  } catch (const std::bad_alloc&) {
    t.Take(TFailureKind::OutOfMemory, u"There is not enough memory for the answer.");
  } catch (...) {
    t.Take(TFailureKind::Transport, u"The answer could not be received.");
  }
  return t.Stopped() ? 0 : bytes;
}

int TTransfer::TImpl::OnProgress(void* AImpl, curl_off_t, curl_off_t ADownloaded, curl_off_t,
                                 curl_off_t AUploaded) noexcept {
  TImpl& t = *static_cast<TImpl*>(AImpl);
  if (ADownloaded != t.Downloaded || AUploaded != t.Uploaded) {
    t.Downloaded = ADownloaded;
    t.Uploaded = AUploaded;
    t.NoteActivity();
  }
  if (t.Request->Receiver && !t.Stopped()) {
    try {
      t.Take(t.Request->Receiver->OnProgress(t.BodyBytes, t.Uploaded, false));
    } catch (const std::bad_alloc&) {
      t.Take(TFailureKind::OutOfMemory, u"There is not enough memory for the transfer.");
    } catch (...) {
      t.Take(TFailureKind::Transport, u"The HTTP transfer failed.");
    }
  }
  return t.Stopped() ? 1 : 0;
}

// After the connection is set up and before the request goes out: an https server's certificate
// is checked a second time (TlsPeerCheck.h).
int TTransfer::TImpl::OnConnected(void* AImpl, char*, char*, int, int) noexcept {
  TImpl& t = *static_cast<TImpl*>(AImpl);
  std::string reason;
  try {
    if (CheckTlsPeer(t.Easy, reason))
      return CURL_PREREQFUNC_OK;
  } catch (...) {
    reason.clear();
  }
  try {
    if (!reason.empty())
      t.Take({TFailureKind::TLS, Utf8ToUtf16(reason)});
  } catch (...) {
  }
  t.Take(TFailureKind::TLS, u"The server's certificate could not be checked.");
  return CURL_PREREQFUNC_ABORT;
}

// Drives the prepared transfer through the multi interface, so a cancel from another thread
// (curl_multi_wakeup) and the silence limit end it whether or not bytes arrive.
TFailure TTransfer::TImpl::Run() {
  TTransferCancel* cancel = Request->Cancel;
  if (cancel)
    cancel->Attach(this);
  const TTransferOutcome outcome =
      DriveTransfer(Multi, Easy, Request->SilenceLimit, LastActivity, [this] { return Stopped(); });
  if (cancel)
    cancel->Detach();
  if (!outcome.Started)
    return {TFailureKind::Transport, u"The HTTP transfer could not be started."};
  if (Failure)
    return std::move(Failure);
  if (cancel && cancel->IsCancelled() && !(outcome.Finished && outcome.Result == CURLE_OK))
    return {TFailureKind::Cancelled, u"The " + std::u16string(Request->What) + u" was cancelled."};
  if (outcome.Silent)
    return SilenceFailure(Request->SilenceLimit, Request->What);
  if (!outcome.Finished)
    return {TFailureKind::Transport, u"The HTTP transfer failed."};
  if (outcome.Result != CURLE_OK) {
    const std::string detail = ErrorBuffer[0] ? ErrorBuffer : curl_easy_strerror(outcome.Result);
    const TFailureKind kind = CurlFailureKind(outcome.Result);
    // curl's words name a port but not the address the user set; the user has to see both.
    if (kind == TFailureKind::Refused || kind == TFailureKind::TimedOut)
      return {kind,
              u"No server answers at " + Utf8ToUtf16(Request->URL) + u": " + Utf8ToUtf16(detail)};
    return {kind, Utf8ToUtf16(detail)};
  }
  return {};
}

TTransfer::TTransfer() : fImpl(std::make_unique<TImpl>()) {}

TTransfer::~TTransfer() = default;

TTransferResult TTransfer::Perform(const TTransferRequest& ARequest) noexcept {
  TTransferResult result;
  TImpl& t = *fImpl;
  try {
    if (ARequest.Cancel && ARequest.Cancel->IsCancelled()) {
      result.Failure = {TFailureKind::Cancelled,
                        u"The " + std::u16string(ARequest.What) + u" was cancelled."};
      return result;
    }
    if (!t.Open()) {
      result.Failure = {TFailureKind::Transport, u"The HTTP client could not be created."};
      return result;
    }
    t.Begin(ARequest, result);
    t.Apply(ARequest);
    result.Failure = t.Run();
    curl_easy_getinfo(t.Easy, CURLINFO_NUM_CONNECTS, &result.NewConnections);
    if (!result.Failure)
      curl_easy_getinfo(t.Easy, CURLINFO_RESPONSE_CODE, &result.Status);
  } catch (const std::bad_alloc&) {
    result.Failure = {TFailureKind::OutOfMemory, u"There is not enough memory for the request."};
  } catch (...) {
    result.Failure = {TFailureKind::Transport, u"The HTTP transfer failed."};
  }
  t.Request = nullptr;
  t.Result = nullptr;
  // What was received of an answer that failed is of no use, and its memory may be what the
  // next request needs.
  if (result.Failure)
    std::string().swap(result.Body);
  return result;
}

} // namespace kalvor
