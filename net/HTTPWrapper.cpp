#include "HTTPWrapper.h"

#include "AnswerLimits.h"
#include "Transfer.h"
#include "net/unreached/FileAddress.h"
#include "platform/TextReplace.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <exception>
#include <new>
#include <optional>

namespace kalvor {

namespace {

using TClock = std::chrono::steady_clock;

// A quiet answer still reaches the callback this often (curl's progress hook runs at least once
// a second), so the callee can abort a transfer that has stalled.
constexpr auto kIdleReportInterval = std::chrono::seconds(1);

int32_t KiB(int64_t ABytes) {
  return static_cast<int32_t>(std::min<int64_t>(ABytes / 1024, INT32_MAX));
}

std::u16string MessageOf(const std::exception& AFailure) {
  return Utf8ToUtf16(AFailure.what());
}

// A proxy given as a value, in the form of the module-wide settings (port 80 when none).
THTTPProxySettings ProxySettingsOf(const TProxyAddress& AProxy) {
  THTTPProxySettings settings;
  settings.ProxyMode = 1;
  settings.ProxyAddress = AProxy.Host;
  settings.ProxyPort = AProxy.Port;
  settings.ProxyUser = AProxy.User;
  settings.ProxyPassword = AProxy.Password;
  return settings;
}

TFailure Aborted() {
  return {TFailureKind::Cancelled, u"The transfer was aborted."};
}

} // namespace

// The wrapper's side of the one transfer: the proxy configuration, the callback messages and
// the body receiver. The transfer itself, and its connection, is kept for the wrapper's life.
struct THTTPWrapper::TImpl final : THTTPClient, ITransferReceiver {
  TTransfer Transfer;
  THTTPCallbackProc Callback;
  THTTPTransferOptions Options;
  std::optional<TProxyRoute> Proxy; // none: a direct connection
  bool Pragma = false;              // "Pragma: no-cache", once a proxy configuration was set
  std::u16string AppliedPassword;   // the proxy password handed to curl, kept out of messages
  std::optional<THTTPProxySettings> Given; // the proxy given as a value, else the module's
  // The last failure's text, masked; also the module's HTTPLastError unless a proxy was given,
  // so that a wrapper given its proxy writes nothing module-wide.
  std::u16string LastError;

  // The running transfer; reset by Perform.
  bool AbortRequested = false;
  std::ostream* Sink = nullptr; // Get's stream; receives the body of a successful answer only
  int64_t Uploaded = 0;
  int32_t LastWork = 0;
  TClock::time_point LastReport;

  TImpl(THTTPCallbackProc ACallback, THTTPTransferOptions AOptions)
      : Callback(std::move(ACallback)), Options(std::move(AOptions)) {
    if (Options.Proxy)
      Given = ProxySettingsOf(*Options.Proxy);
  }

  // The settings the proxy configurations are taken from.
  const THTTPProxySettings& ProxySettings() const { return Given ? *Given : HTTPModuleSettings(); }

  void Disconnect() override { AbortRequested = true; }
  TFailure Verdict() const { return AbortRequested ? Aborted() : TFailure{}; }

  TFailure OnHeaders(long AStatus) override;
  TFailure OnBody(std::string_view AChunk, long AStatus) override;
  TFailure OnProgress(int64_t ABodyBytes, int64_t AUploaded, bool ABodyArrived) override;

  void UseProxy(const THTTPProxySettings& ASettings, bool AAnswerChallenge, bool ACredentials);
  TFailure Perform(const std::u16string& AURL, const std::string* ABody, std::ostream* ASink);
  void NoteFailure(std::u16string AMessage) noexcept;
  void ReportWork(int32_t AKiB) noexcept;
};

void THTTPWrapper::TImpl::UseProxy(const THTTPProxySettings& ASettings, bool AAnswerChallenge,
                                   bool ACredentials) {
  Pragma = true;
  if (ASettings.ProxyAddress.empty()) {
    Proxy.reset();
    return;
  }
  TProxyRoute route;
  route.Address =
      "http://" + Utf16ToUtf8(ASettings.ProxyAddress) + ":" + std::to_string(ASettings.ProxyPort);
  route.AnswerChallenge = AAnswerChallenge;
  if (ACredentials) {
    AppliedPassword = ASettings.ProxyPassword;
    route.User = Utf16ToUtf8(ASettings.ProxyUser);
    route.Password = Utf16ToUtf8(ASettings.ProxyPassword);
  }
  Proxy = std::move(route);
}

void THTTPWrapper::TImpl::NoteFailure(std::u16string AMessage) noexcept {
  try {
    // Proxy passwords must not reach a message the host may show or log.
    AMessage = ReplaceAll(AMessage, AppliedPassword, u"***");
    AMessage = ReplaceAll(AMessage, ProxySettings().ProxyPassword, u"***");
    LastError = std::move(AMessage);
    if (!Given)
      HTTPModuleSettings().HTTPLastError = LastError;
  } catch (...) {
    LastError.clear();
    if (!Given)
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

TFailure THTTPWrapper::TImpl::OnHeaders(long) {
  if (!Callback)
    return Verdict();
  // A failing callee ends the request here, unlike during progress.
  try {
    Callback(*this, kHTTPMsgHeaders, 0);
  } catch (const std::bad_alloc&) {
    return {TFailureKind::OutOfMemory, u"There is not enough memory for the answer."};
  } catch (const std::exception& failure) {
    return {TFailureKind::Transport, MessageOf(failure)};
  } catch (...) {
    return {TFailureKind::Transport, u"The headers callback failed."};
  }
  return Verdict();
}

TFailure THTTPWrapper::TImpl::OnBody(std::string_view AChunk, long AStatus) {
  if (Sink && AStatus >= 200 && AStatus < 300 &&
      !Sink->write(AChunk.data(), static_cast<std::streamsize>(AChunk.size())))
    return {TFailureKind::Transport, u"The answer could not be written to the stream."};
  if (Options.Receiver && !Options.Receiver(AChunk))
    AbortRequested = true;
  return Verdict();
}

TFailure THTTPWrapper::TImpl::OnProgress(int64_t ABodyBytes, int64_t AUploaded, bool ABodyArrived) {
  if (!Callback || AbortRequested)
    return Verdict();
  if (ABodyArrived) {
    ReportWork(KiB(ABodyBytes));
  } else if (AUploaded > Uploaded) {
    Uploaded = AUploaded;
    ReportWork(KiB(AUploaded));
  } else if (TClock::now() - LastReport >= kIdleReportInterval) {
    ReportWork(LastWork);
  }
  return Verdict();
}

TFailure THTTPWrapper::TImpl::Perform(const std::u16string& AURL, const std::string* ABody,
                                      std::ostream* ASink) {
  TTransferRequest request;
  request.Method = ABody ? THTTPMethod::Post : THTTPMethod::Get;
  request.URL = Utf16ToUtf8(AURL);
  // No "Expect: 100-continue" round trip, and no form content type for a body that is no form.
  request.HeaderLines = {"Expect:", "Content-Type:"};
  if (Pragma)
    request.HeaderLines.push_back("Pragma: no-cache");
  if (ABody)
    request.Body = *ABody;
  request.SilenceLimit = Options.SilenceLimit;
  request.Receiver = this;
  request.Proxy = Proxy;
  request.HeaderLines.insert(request.HeaderLines.end(), Options.HeaderLines.begin(),
                             Options.HeaderLines.end());
  request.FollowSameOriginRedirects = Options.HeaderLines.empty();
  request.Cancel = Options.Cancel;

  AbortRequested = false;
  Sink = ASink;
  Uploaded = 0;
  LastWork = 0;
  LastReport = TClock::now();
  const TTransferResult result = Transfer.Perform(request);
  Sink = nullptr;
  if (result.Failure.Kind == TFailureKind::Cancelled)
    return Aborted();
  if (result.Failure)
    return result.Failure;
  // Another way to the server would not make it accept the request.
  if (result.Status == 401 || result.Status == 403)
    return {TFailureKind::KeyRefused,
            CutText(Utf8ToUtf16(result.StatusLine), kMaxQuotedErrorChars)};
  if (result.Status < 200 || result.Status >= 300)
    return {TFailureKind::HTTPStatus,
            result.StatusLine.empty()
                ? u"HTTP status " + Utf8ToUtf16(std::to_string(result.Status))
                : CutText(Utf8ToUtf16(result.StatusLine), kMaxQuotedErrorChars)};
  return {};
}

THTTPWrapper::THTTPWrapper(THTTPCallbackProc ACallback, THTTPTransferOptions AOptions)
    : fImpl(std::make_unique<TImpl>(std::move(ACallback), std::move(AOptions))) {
  if (!fImpl->Given)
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
  fImpl->Proxy.reset();
}

void THTTPWrapper::HTTPBasicAuthProxy() {
  const THTTPProxySettings& s = fImpl->ProxySettings();
  fImpl->UseProxy(s, false, !s.ProxyUser.empty() && !s.ProxyPassword.empty());
}

void THTTPWrapper::HTTPAdvancedAuthProxy() {
  fImpl->UseProxy(fImpl->ProxySettings(), true, true);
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
  failure.Text = fImpl->LastError;
  return failure;
}

TFailure PostWithProxyFallback(const std::u16string& AURL, const std::string& ABody,
                               THTTPCallbackProc ACallback, THTTPTransferOptions AOptions) {
  TFailure failure{TFailureKind::Transport, u"The HTTP transfer failed."};
  const bool moduleProxy = !AOptions.Proxy;
  try {
    const std::optional<THTTPProxySettings> given =
        AOptions.Proxy ? std::optional<THTTPProxySettings>(ProxySettingsOf(*AOptions.Proxy))
                       : std::nullopt;
    THTTPWrapper wrapper(std::move(ACallback), std::move(AOptions));
    const THTTPProxySettings& s = given ? *given : HTTPModuleSettings();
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
      if (!failure || failure.Kind == TFailureKind::Cancelled ||
          failure.Kind == TFailureKind::KeyRefused)
        return failure;
    }
  } catch (const std::bad_alloc&) {
    failure = {TFailureKind::OutOfMemory, u"There is not enough memory for the transfer."};
    if (moduleProxy)
      HTTPModuleSettings().HTTPLastError.clear();
  } catch (const std::exception& error) {
    try {
      failure = {TFailureKind::Transport, MessageOf(error)};
      if (moduleProxy)
        HTTPModuleSettings().HTTPLastError = failure.Text;
    } catch (...) {
      if (moduleProxy)
        HTTPModuleSettings().HTTPLastError.clear();
    }
  }
  return failure;
}

} // namespace kalvor
