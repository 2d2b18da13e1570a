// The REST objects the engine talks to its model server with: a client (base address, common
// headers, time-outs), a request (method, resource, body; executed synchronously and cancellable
// from another thread) and a response. Transport is libcurl; nothing here knows about JSON.
#pragma once

#include "Failure.h"
#include "ProxyAddress.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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
  // Runs on the executing thread when an answer with a status of 300 to 499 arrived.
  std::function<void(const TRESTResponse&)> OnHTTPProtocolError;
};

enum class TRESTMethod { Get, Post, Put, Delete };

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
  long ReadTimeoutMs = 0;

  // Run on the executing thread: after every execution that returned normally, and (before it)
  // when the answer has a status of 300 to 499.
  std::function<void()> OnAfterExecute;
  std::function<void(const TRESTResponse&)> OnHTTPProtocolError;

  void ClearBody();
  void SetBody(std::string ABody, std::u16string AContentType);
  const std::string& Body() const { return fBody; }

  // The full address: the client's base address, a slash and the resource.
  std::u16string FullURL() const;

  // Sends the request and blocks until the whole answer arrived or the transfer failed. Answers
  // with a status below 500 succeed (the body is in the response); no connection, a time-out,
  // cancellation or a status of 500 and above is the failure returned. Never throws. Not
  // reentrant: one execution per request object at a time. With AStop, an operation's own stop
  // flag that its canceller sets before calling Cancel, a cancel that came before the transfer
  // started is not lost: the request then fails as cancelled without being sent.
  TFailure Execute(const std::atomic<bool>* AStop = nullptr) noexcept;

  // Asks a running Execute to stop; it then fails as cancelled. Callable from any thread, also
  // when nothing runs (then it does nothing). Does not block.
  void Cancel();

  TRESTClient& Client() { return fClient; }
  TRESTResponse& Response() { return fResponse; }

private:
  struct TTransfer;
  TFailure Perform(const std::atomic<bool>* AStop);
  TRESTClient& fClient;
  TRESTResponse& fResponse;
  std::string fBody;
  std::u16string fBodyContentType;
  std::unique_ptr<TTransfer> fTransfer; // created on first Execute
  std::mutex fCancelLock;               // guards fRunning, fCancelled and the wake-up
  bool fRunning = false;
  std::atomic<bool> fCancelled{false};
};

// Gives ARequest another read time-out for one scope, for a request that must not wait as long
// as the others; the request's own limit is back when the scope ends, however it ends.
class TScopedReadTimeout {
public:
  TScopedReadTimeout(TRESTRequest& ARequest, long AReadTimeoutMs)
      : fRequest(ARequest), fSaved(ARequest.ReadTimeoutMs) {
    ARequest.ReadTimeoutMs = AReadTimeoutMs;
  }
  ~TScopedReadTimeout() { fRequest.ReadTimeoutMs = fSaved; }
  TScopedReadTimeout(const TScopedReadTimeout&) = delete;
  TScopedReadTimeout& operator=(const TScopedReadTimeout&) = delete;

private:
  TRESTRequest& fRequest;
  long fSaved;
};

} // namespace kalvor
