#include "ServerProbe.h"

#include "kalvor/server/ServerClient.h"

#include <atomic>
#include <mutex>

namespace kalvor::host {

namespace {

// The library's listing limit: a server that does not answer within it counts as not running.
constexpr std::chrono::milliseconds kListingTimeout{5000};

std::mutex gRunningLock;
TServerClient* gRunning = nullptr; // under gRunningLock
std::atomic<bool> gStop{false};

// Makes the request cancellable from another thread while it runs.
class TRunningListing {
public:
  explicit TRunningListing(TServerClient& AClient) {
    std::lock_guard<std::mutex> lock(gRunningLock);
    gRunning = &AClient;
  }
  ~TRunningListing() {
    std::lock_guard<std::mutex> lock(gRunningLock);
    gRunning = nullptr;
  }
  TRunningListing(const TRunningListing&) = delete;
  TRunningListing& operator=(const TRunningListing&) = delete;
};

// The library's own server client, given the settings as read here: the same resource, key
// lines, proxy route, time-outs, 401/403 rule and masking as the library's listing.
TServerClientSettings ClientSettings(const TServerSettings& ASettings) {
  TServerClientSettings settings;
  settings.Address = ASettings.Address;
  settings.Api = ASettings.Api;
  settings.Proxy = ASettings.Proxy;
  settings.Key = ASettings.ApiKey;
  settings.ConnectTimeout = kListingTimeout;
  settings.Silence = kListingTimeout;
  return settings;
}

} // namespace

TServerSettings ReadServerSettings() {
  TServerSettings settings;
  settings.Address = ReadServerAddress();
  settings.Api = ReadApiChoice();
  // An API that cannot be used is reported on its own line, not as the address's.
  if (!settings.Api.Failure)
    ApplyApiChoice(settings.Api, settings.Address);
  settings.Proxy = ReadProxySetting();
  settings.ApiKey = ReadApiKeySetting();
  return settings;
}

bool KeyGoesOverPlainHttp(const TServerSettings& ASettings) {
  const TServerAddress& address = ASettings.Address;
  return ASettings.ApiKey.IsSet() && !address.Failure && !address.IsLoopback &&
         address.BaseURL.rfind(u"http://", 0) == 0;
}

std::u16string ListingResource(const TServerSettings& ASettings) {
  TServerClient client(ClientSettings(ASettings));
  return client.Api().ListingRequest().Resource;
}

TListing AskForListing(const TServerSettings& ASettings) {
  TListing listing;
  TServerClient client(ClientSettings(ASettings));
  const TServerRequest request = client.Api().ListingRequest();
  const std::u16string url = client.ResourceURL(request.Resource);
  TServerResult result;
  {
    TRunningListing running(client);
    result = client.Send(request, &gStop);
  }
  listing.Status = result.Status;
  listing.Failure = std::move(result.Failure);
  if (!listing.Failure && result.Status >= 300)
    listing.Failure = {TFailureKind::HTTPStatus, u"The server at " + url + u" answered " +
                                                     result.StatusMessage +
                                                     u" instead of its model list."};
  if (!listing.Failure)
    listing.Failure = client.Api().ReadListing(result.Body, listing.Models);
  // Every failure names where the request went; the client has masked the key and the password.
  if (listing.Failure)
    listing.Failure.Text = NamingServer(listing.Failure.Text, url);
  return listing;
}

void CancelListing() {
  // The flag first: a request that has not started yet sees it before it goes out.
  gStop = true;
  std::lock_guard<std::mutex> lock(gRunningLock);
  if (gRunning)
    gRunning->Cancel();
}

} // namespace kalvor::host
