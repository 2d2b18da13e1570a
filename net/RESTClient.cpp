#include "RESTClient.h"

#include "AnswerLimits.h"
#include "platform/StatusLine.h"
#include "platform/Utf16.h"

#include <new>

namespace kalvor {

namespace {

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
  fBodySource.reset();
  fBodyContentType.clear();
}

void TRESTRequest::SetBody(std::string ABody, std::u16string AContentType) {
  fBody = std::move(ABody);
  fBodySource.reset();
  fBodyContentType = std::move(AContentType);
}

void TRESTRequest::SetBody(std::shared_ptr<IBodySource> ASource, std::u16string AContentType) {
  fBody.clear();
  fBodySource = std::move(ASource);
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

TFailure TRESTRequest::Execute(const std::atomic<bool>* AStop) noexcept {
  try {
    return Perform(AStop);
  } catch (const std::bad_alloc&) {
    return {TFailureKind::OutOfMemory, u"There is not enough memory for the request."};
  } catch (...) {
    return {TFailureKind::Transport, u"The HTTP transfer failed."};
  }
}

TTransferRequest TRESTRequest::MakeTransferRequest() {
  TTransferRequest request;
  request.Method = Method;
  request.URL = Utf16ToUtf8(FullURL());
  auto addHeader = [&request](const char* AName, const std::u16string& AValue) {
    if (!AValue.empty())
      request.HeaderLines.push_back(std::string(AName) + ": " + Utf16ToUtf8(AValue));
  };
  addHeader("Accept", Accept.empty() ? fClient.Accept : Accept);
  addHeader("Accept-Charset", AcceptCharset.empty() ? fClient.AcceptCharset : AcceptCharset);
  if (!fBody.empty() || fBodySource || Method == TRESTMethod::Post || Method == TRESTMethod::Put)
    addHeader("Content-Type", fBodyContentType.empty() ? fClient.ContentType : fBodyContentType);
  // Large bodies would otherwise wait for a 100-continue answer first.
  request.HeaderLines.push_back("Expect:");
  request.HeaderLines.insert(request.HeaderLines.end(), fClient.HeaderLines.begin(),
                             fClient.HeaderLines.end());
  request.UserAgent = Utf16ToUtf8(fClient.UserAgent);
  request.Body = fBody;
  request.BodySource = fBodySource.get();
  request.ConnectTimeout =
      std::chrono::milliseconds(ConnectTimeoutMs ? ConnectTimeoutMs : fClient.ConnectTimeoutMs);
  request.SilenceLimit =
      std::chrono::milliseconds(ReadTimeoutMs ? ReadTimeoutMs : fClient.ReadTimeoutMs);
  request.TimeLimit = std::chrono::milliseconds(TimeLimitMs);
  if (fClient.Proxy)
    request.Proxy = TProxyRoute{fClient.Proxy->CurlProxy(), false, Utf16ToUtf8(fClient.Proxy->User),
                                Utf16ToUtf8(fClient.Proxy->Password)};
  request.Cancel = &fCancel;
  request.What = u"request";
  return request;
}

TFailure TRESTRequest::Perform(const std::atomic<bool>* AStop) {
  // The cancel first, then the operation's flag: a canceller sets the flag before it cancels,
  // so a cancel is either seen here or reaches the transfer.
  fCancel.Reset();
  fResponse.Clear();
  fNewConnections = 0;
  if (AStop && *AStop)
    return {TFailureKind::Cancelled, u"The request was cancelled."};

  TTransferResult result = fTransfer.Perform(MakeTransferRequest());
  fNewConnections = result.NewConnections;
  if (result.Failure)
    return std::move(result.Failure);
  fResponse.StatusCode = static_cast<int32_t>(result.Status);
  fResponse.StatusText.assign(ReasonPhrase(result.StatusLine));
  fResponse.RawContent = std::move(result.Body);
  if (result.Status >= 500)
    return {TFailureKind::HTTPStatus, StatusMessage(fResponse)};
  if (result.Status >= 300)
    fResponse.ErrorMessage = StatusMessage(fResponse);
  return {};
}

void TRESTRequest::Cancel() {
  fCancel.Cancel();
}

} // namespace kalvor
