// The one way the engine's parts talk to the model server: a request is a value its caller
// builds, the result comes back as a value ({failure, status, body}). Nothing is lent, cleared
// and refilled between callers, and no error climbs back through a callback: the caller decides
// what the result means and sets the engine's error text once, from it.
#pragma once

#include "kalvor/server/KalvorApi.h"
#include "kalvor/server/OpenAiApi.h"
#include "kalvor/server/ServerRequest.h"
#include "kalvor/settings/ServerSettings.h"

#include "net/Failure.h"
#include "net/RESTClient.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kalvor {

// How a client reaches the server; copied into a client of its own for another thread.
struct TServerClientSettings {
  // Where the server is; read on the first request when not given, with the proxy setting that
  // counts for it (none for a server on this machine).
  std::optional<TServerAddress> Address;
  TProxySetting Proxy;
  // The API the server speaks; read with the address when that is read, else the server's own.
  std::optional<TApiChoice> Api;
  // The key every request carries as "Authorization: Bearer <key>"; read with the address when
  // that is read. It MUST NOT appear anywhere else: error texts are masked with MaskSecrets.
  TApiKeySetting Key;
  // How long the server keeps a model loaded, sent with the requests that run one; read with the
  // address when that is read. A value that cannot be used fails every request, as the address.
  TKeepAliveSetting KeepAlive;
  std::chrono::milliseconds ConnectTimeout{5000};
  std::chrono::milliseconds Silence{3600000}; // a generation on a slow machine may take that long
};

class TServerClient {
public:
  // AReadAddress is called once, on the host's thread, when a request first needs the address
  // and ASettings name none; default: ReadServerAddress. Construction reads nothing: it may run
  // under the loader lock.
  explicit TServerClient(TServerClientSettings ASettings = {},
                         std::function<TServerAddress()> AReadAddress = {});
  ~TServerClient();
  TServerClient(const TServerClient&) = delete;
  TServerClient& operator=(const TServerClient&) = delete;

  // Sends ARequest and blocks until the answer is in or the request failed; an address that
  // cannot be used fails it without sending anything. Never throws. One request at a time per
  // client (the host's thread); AStop, the operation's own flag, is read before the request goes
  // out, so a cancel between two requests of an operation is not lost. The request is taken
  // whole, so a large body is moved, never copied.
  TServerResult Send(TServerRequest ARequest, const std::atomic<bool>* AStop = nullptr) noexcept;
  // Any thread: the request that runs now fails as cancelled, and a Wait ends. Does not block.
  void Cancel();
  // Waits ADuration on the host's thread unless AStop is set or Cancel is called first; false
  // when the wait was cut short.
  bool Wait(std::chrono::milliseconds ADuration, const std::atomic<bool>& AStop);

  // The address, read on the first call (host thread), and the proxy setting read with it.
  const TServerAddress& Address();
  const TProxySetting& Proxy() {
    Address();
    return fSettings.Proxy;
  }
  const TApiChoice& ApiChoice() {
    Address();
    return *fSettings.Api;
  }
  // The API the server speaks, chosen once with the settings (the server's own unless they say
  // otherwise): what the parts build their requests with and read the answers by.
  const IServerApi& Api() {
    Address();
    return *fApi;
  }
  const TKeepAliveSetting& KeepAlive() {
    Address();
    return fSettings.KeepAlive;
  }
  // The header lines that carry the key, on every request.
  std::vector<std::string> KeyHeaderLines();
  // The address of AResource under the base address ("http://127.0.0.1:11434/api/pull").
  std::u16string ResourceURL(std::u16string_view AResource);
  // AResource as a transfer of another kind reaches it (the download): its address, the key's
  // header lines and the proxy that counts for the server, read again for the system's proxy.
  TServerRoute RouteTo(std::u16string_view AResource);
  // What a 401 or 403 means, for every request and the download: the key was refused, or the
  // server wants one. AStatus ("401 Unauthorized") is quoted, masked.
  TFailure KeyRefused(std::u16string_view AStatus);
  // AText with the key and the proxy's password, and every piece of either a cut left, replaced
  // by "***"; AText itself before the settings are read.
  void MaskSecrets(std::u16string& AText) const;
  // The settings with the address read, for a client on another thread.
  TServerClientSettings SettingsForWorker();

private:
  // Every setting not given, read together (ReadServerSettings), then UseAddress.
  void ReadSettings();
  // The base address and the proxy of the transfer, from the address and proxy settings.
  void UseAddress();

  TServerClientSettings fSettings;
  std::function<TServerAddress()> fReadAddress;
  TKalvorApi fKalvorApi;
  TOpenAiApi fOpenAiApi;
  const IServerApi* fApi = &fKalvorApi; // chosen by UseAddress
  TRESTClient fClient;
  TRESTResponse fResponse;
  std::unique_ptr<TRESTRequest> fRequest;
  std::mutex fWaitLock;
  std::condition_variable fWaitEnd;
};

} // namespace kalvor
