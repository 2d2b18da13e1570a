#include "ServerProbe.h"

#include "net/RESTClient.h"
#include "json/CompletionAnswer.h"
#include "json/TagsAnswer.h"

#include <atomic>
#include <mutex>

namespace kalvor::host {

namespace {

// The library's listing limit: a server that does not answer within it counts as not running.
constexpr long kListingTimeoutMs = 5000;

std::mutex gRunningLock;
TRESTRequest* gRunning = nullptr; // under gRunningLock
std::atomic<bool> gStop{false};

// Makes the request cancellable from another thread while it runs.
class TRunningListing {
public:
  explicit TRunningListing(TRESTRequest& ARequest) {
    std::lock_guard<std::mutex> lock(gRunningLock);
    gRunning = &ARequest;
  }
  ~TRunningListing() {
    std::lock_guard<std::mutex> lock(gRunningLock);
    gRunning = nullptr;
  }
  TRunningListing(const TRunningListing&) = delete;
  TRunningListing& operator=(const TRunningListing&) = delete;
};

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
  return ASettings.Api.Kind == TServerApiKind::OpenAi ? u"models" : u"tags";
}

TListing AskForListing(const TServerSettings& ASettings) {
  const TServerAddress& address = ASettings.Address;
  TListing listing;
  TRESTClient client;
  client.BaseURL = address.BaseURL;
  client.Accept = u"application/json";
  client.UserAgent = u"kalvor-host";
  client.ConnectTimeoutMs = kListingTimeoutMs;
  client.ReadTimeoutMs = kListingTimeoutMs;
  client.Proxy = ProxyForServer(ASettings.Proxy, address.IsLoopback);
  if (ASettings.ApiKey.IsSet())
    client.HeaderLines.push_back("Authorization: " + AuthorizationHeaderValue(ASettings.ApiKey));
  TRESTResponse response;
  TRESTRequest request(client, response);
  request.Method = TRESTMethod::Get;
  request.Resource = ListingResource(ASettings);
  {
    TRunningListing running(request);
    listing.Failure = request.Execute(&gStop);
  }
  listing.Status = response.StatusCode;
  if (!listing.Failure && (response.StatusCode == 401 || response.StatusCode == 403))
    listing.Failure = {TFailureKind::KeyRefused,
                       KeyRefusal(ASettings.ApiKey.IsSet(), response.ErrorMessage)};
  if (!listing.Failure && response.StatusCode >= 300)
    listing.Failure = {TFailureKind::HTTPStatus, u"The server at " + request.FullURL() +
                                                     u" answered " + response.ErrorMessage +
                                                     u" instead of its model list."};
  if (!listing.Failure)
    listing.Failure = ASettings.Api.Kind == TServerApiKind::OpenAi
                          ? ReadModelListAnswer(response.RawContent, listing.Models)
                          : ReadTagsAnswer(response.RawContent, listing.Models);
  // Every failure names where the request went.
  if (listing.Failure)
    listing.Failure.Text = NamingServer(listing.Failure.Text, request.FullURL());
  listing.Failure.Text =
      MaskProxyPasswordIn(MaskApiKey(listing.Failure.Text, ASettings.ApiKey), ASettings.Proxy);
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
