// A small blocking HTTP client with the module-wide proxy settings (HTTPModule.h) or a proxy
// given per wrapper, GET of http(s)
// and file:/// addresses, POST whose answer body is pushed to one receiver as it arrives, and a
// progress callback that can abort the transfer. A thin front over the one transfer
// (Transfer.h) that adds the proxy fallback order; it sets no transfer rule of its own. Used for
// model downloads only; the engine's own requests go through the REST client.
#pragma once

#include "Failure.h"
#include "HTTPModule.h"
#include "ProxyAddress.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

class TTransferCancel;

// Callback messages: progress, headers arrived, wrapper being destroyed.
inline constexpr uint32_t kHTTPMsgWork = 1084;
inline constexpr uint32_t kHTTPMsgHeaders = 1085;
inline constexpr uint32_t kHTTPMsgDestroy = 1086;

// The wrapper's client as the callback sees it.
class THTTPClient {
public:
  virtual ~THTTPClient() = default;
  // Aborts the running transfer; Post or Get then fails as cancelled. Transferring thread only.
  virtual void Disconnect() = 0;
};

// Called on the transferring thread: Sender, Msg (kHTTPMsg*), Data (KiB transferred for Work).
// kHTTPMsgHeaders comes before the first body byte of each answer, so a reader knows that the
// bytes of an earlier attempt's answer are not continued.
using THTTPCallbackProc = std::function<void(THTTPClient& Sender, uint32_t Msg, int32_t Data)>;

// Takes the answer body of a Post, each byte once and in order, while it arrives (the way
// cpp-httplib's ContentReceiver does); the bytes are not kept anywhere else. Called on the
// transferring thread, AChunk valid during the call only; false ends the transfer as cancelled.
// The bodies of redirects that are followed are not passed on.
using THTTPBodyReceiver = std::function<bool(std::string_view AChunk)>;

// How a wrapper's transfers end by themselves, and how another thread stops them.
struct THTTPTransferOptions {
  THTTPBodyReceiver Receiver; // none: the answer body is dropped
  // Nothing received or sent for this long ends the transfer as timed out; zero: no limit.
  std::chrono::milliseconds SilenceLimit{0};
  // Stops a transfer from any thread within milliseconds; not owned, MUST outlive the wrapper.
  TTransferCancel* Cancel = nullptr;
  // Sent with the request as given; a transfer that carries them follows no redirect, so they
  // reach no other address.
  std::vector<std::string> HeaderLines;
  // The proxy of this wrapper's transfers as a value (an empty Host: a direct connection), in
  // place of the module-wide settings, which the wrapper then neither reads nor writes; the
  // fallback order is the same. None: the module-wide settings.
  std::optional<TProxyAddress> Proxy;
};

class THTTPWrapper {
public:
  explicit THTTPWrapper(THTTPCallbackProc ACallback, THTTPTransferOptions AOptions = {});
  ~THTTPWrapper(); // sends kHTTPMsgDestroy first when a callback is set

  void HTTPNoProxy();
  void HTTPBasicAuthProxy();
  void HTTPAdvancedAuthProxy();

  // Never fails to its caller; failures go to HTTPLastError (a wrapper given its proxy writes
  // nothing module-wide). No export reaches Get: the engine only posts (downloads); it stays as
  // part of the wrapper's contract, its file:/// side in net/unreached/. The stream gets the body
  // of a successful answer only.
  void Get(const std::u16string& AURL, std::ostream& AStream);
  // The failure of the transfer (none on success); its text is also put into HTTPLastError.
  // A redirect is followed only to the same scheme, host and port, else it fails as Redirect.
  TFailure Post(const std::u16string& AURL, const std::string& ABody);

private:
  struct TImpl;
  std::unique_ptr<TImpl> fImpl;
};

// Posts ABody with a fresh wrapper, trying the proxy configurations the settings call for and
// finally a direct connection. No failure when one attempt succeeded; else the last one's.
TFailure PostWithProxyFallback(const std::u16string& AURL, const std::string& ABody,
                               THTTPCallbackProc ACallback, THTTPTransferOptions AOptions = {});

} // namespace kalvor
