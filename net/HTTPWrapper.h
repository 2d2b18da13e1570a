// A small blocking HTTP client with module-wide proxy settings (optionally the user's system
// proxy), GET of http(s) and file:/// addresses, POST, and a progress callback that can read the
// answer while it arrives and abort the transfer. Used for model downloads only; the engine's
// own requests to the local server go through the REST client and never through a proxy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace kalvor {

// Callback messages: progress, headers arrived, wrapper being destroyed.
inline constexpr uint32_t kHTTPMsgWork = 1084;
inline constexpr uint32_t kHTTPMsgHeaders = 1085;
inline constexpr uint32_t kHTTPMsgDestroy = 1086;

// The wrapper's client as the callback sees it. The answer body is kept as a window: bytes the
// callee has consumed can be discarded, so a long stream needs constant memory.
class THTTPClient {
public:
  virtual ~THTTPClient() = default;
  // Number of answer-body bytes received so far in the current transfer.
  virtual int64_t ReceivedSize() const = 0;
  // The received bytes from absolute position APosition to the end; empty when APosition is at
  // or past the end or was discarded.
  virtual std::string_view ReceivedFrom(int64_t APosition) const = 0;
  // Frees the received bytes before APosition; later reads start at or after it.
  virtual void DiscardBefore(int64_t APosition) = 0;
  // Aborts the running transfer; the POST or GET then fails.
  virtual void Disconnect() = 0;
};

// Called on the transferring thread: Sender, Msg (kHTTPMsg*), Data (KiB transferred for Work).
using THTTPCallbackProc = std::function<void(THTTPClient& Sender, uint32_t Msg, int32_t Data)>;

// Module-wide proxy settings (process-wide; no locking; one wrapper is used at a time).
struct THTTPProxySettings {
  uint8_t ProxyMode = 0; // 0: no proxy, 2: the user's system proxy, other: as set here
  std::u16string ProxyAddress;
  int32_t ProxyPort = 80;
  std::u16string ProxyUser;
  std::u16string ProxyPassword;
  std::u16string HTTPLastError; // message of the last failure caught by this module
};
THTTPProxySettings& HTTPModuleSettings();
// Frees the module's strings and restores the initial settings; for library unload.
void ReleaseHTTPModule();

class THTTPWrapper {
public:
  explicit THTTPWrapper(THTTPCallbackProc ACallback);
  ~THTTPWrapper(); // sends kHTTPMsgDestroy first when a callback is set

  void HTTPNoProxy();
  void HTTPBasicAuthProxy();
  void HTTPAdvancedAuthProxy();

  // Never fails to its caller; failures go to HTTPLastError.
  void Get(const std::u16string& AURL, std::ostream& AStream);
  // False on failure (connection, error status, aborted); the message is in HTTPLastError.
  bool Post(const std::u16string& AURL, const std::string& ABody);

private:
  struct TImpl;
  std::unique_ptr<TImpl> fImpl;
};

// Posts ABody with a fresh wrapper, trying the proxy configurations the settings call for and
// finally a direct connection. True when one attempt succeeded.
bool PostWithProxyFallback(const std::u16string& AURL, const std::string& ABody,
                           THTTPCallbackProc ACallback);

void ApplyProxyMode();
void ReadSystemProxy(std::u16string& AAddress, int32_t& APort, std::u16string& AUser,
                     std::u16string& APassword);
std::u16string PercentDecode(std::u16string_view AText);

} // namespace kalvor
