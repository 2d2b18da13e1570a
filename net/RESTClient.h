// The REST objects the engine talks to its model server with: a client (base address, common
// headers, time-outs, one proxy or none), a request (method, resource, body; executed
// synchronously and cancellable from another thread) and a response. A thin front over the one
// transfer (Transfer.h): no proxy fallbacks, no redirects followed, nothing about JSON.
#pragma once

#include "BodySource.h"
#include "Failure.h"
#include "ProxyAddress.h"
#include "Transfer.h"
#include "TransferCancel.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalvor {

struct TRESTResponse {
  int32_t StatusCode = 0;
  std::string StatusText;      // reason phrase of the status line
  std::string RawContent;      // body bytes as received
  std::u16string ErrorMessage; // set for an error status: "404 Not Found"

  // The body as text (UTF-8 decoded; invalid bytes become U+FFFD).
  std::u16string Content() const;
  void Clear();
};

struct TRESTClient {
  std::u16string BaseURL;
  std::u16string Accept;
  std::u16string AcceptCharset;
  std::u16string UserAgent;
  std::u16string ContentType;
  long ConnectTimeoutMs = 0; // 0: the transport's default
  long ReadTimeoutMs = 0;
  // None: a direct connection, whatever the environment's proxy variables say.
  std::optional<TProxyAddress> Proxy;
  // Sent with every request, as given ("Authorization: Bearer ..."); MUST NOT appear elsewhere.
  std::vector<std::string> HeaderLines;
};

using TRESTMethod = THTTPMethod;

class TRESTRequest {
public:
  TRESTRequest(TRESTClient& AClient, TRESTResponse& AResponse);
  ~TRESTRequest();
  TRESTRequest(const TRESTRequest&) = delete;
  TRESTRequest& operator=(const TRESTRequest&) = delete;

  TRESTMethod Method = TRESTMethod::Post;
  std::u16string Resource;
  std::u16string Accept;
  std::u16string AcceptCharset;
  long ConnectTimeoutMs = 0; // 0: the client's value
  long ReadTimeoutMs = 0;    // a silence limit: nothing received or sent for this long
  long TimeLimitMs = 0;      // the whole request, bytes or no bytes; 0: none

  void ClearBody();
  void SetBody(std::string ABody, std::u16string AContentType);
  // A body written while it is sent (see IBodySource), held until the body is cleared.
  void SetBody(std::shared_ptr<IBodySource> ASource, std::u16string AContentType);
  const std::string& Body() const { return fBody; }

  // The full address: the client's base address, a slash and the resource.
  std::u16string FullURL() const;

  // Sends the request and blocks until the whole answer arrived or the transfer failed. Answers
  // with a status below 500 succeed (the body is in the response); no connection, a time-out,
  // cancellation or a status of 500 and above is the failure returned. Never throws. Not
  // reentrant: one execution per request object at a time. With AStop, an operation's own stop
  // flag that its canceller sets before calling Cancel, a cancel that came before the transfer
  // started is not lost: the request then fails as cancelled without being sent. The connection
  // stays open for the next execution of the same request object.
  TFailure Execute(const std::atomic<bool>* AStop = nullptr) noexcept;

  // Asks a running Execute to stop; it then fails as cancelled. Callable from any thread, also
  // when nothing runs (then it does nothing). Does not block.
  void Cancel();

  TRESTClient& Client() { return fClient; }
  TRESTResponse& Response() { return fResponse; }

  // Connections the last execution had to open; 0 when it reused the one before.
  long NewConnections() const { return fNewConnections; }

private:
  TFailure Perform(const std::atomic<bool>* AStop);
  TTransferRequest MakeTransferRequest();
  TRESTClient& fClient;
  TRESTResponse& fResponse;
  std::string fBody;
  std::shared_ptr<IBodySource> fBodySource;
  std::u16string fBodyContentType;
  TTransfer fTransfer;
  TTransferCancel fCancel; // reset when an execution starts
  long fNewConnections = 0;
};

} // namespace kalvor
