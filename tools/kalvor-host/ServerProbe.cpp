#include "ServerProbe.h"

#include "net/RESTClient.h"
#include "json/TagsAnswer.h"

namespace kalvor::host {

namespace {

// The library's listing limit: a server that does not answer within it counts as not running.
constexpr long kListingTimeoutMs = 5000;

} // namespace

TServerSettings ReadServerSettings() {
  TServerSettings settings;
  settings.Address = ReadServerAddress();
  settings.Proxy = ReadProxySetting();
  settings.ApiKey = ReadApiKeySetting();
  return settings;
}

bool KeyGoesOverPlainHttp(const TServerSettings& ASettings) {
  const TServerAddress& address = ASettings.Address;
  return ASettings.ApiKey.IsSet() && !address.Failure && !address.IsLoopback &&
         address.BaseURL.rfind(u"http://", 0) == 0;
}

TListing AskForListing(const TServerAddress& AAddress, const std::optional<TProxyAddress>& AProxy) {
  TListing listing;
  TRESTClient client;
  client.BaseURL = AAddress.BaseURL;
  client.Accept = u"application/json";
  client.UserAgent = u"kalvor-host";
  client.ConnectTimeoutMs = kListingTimeoutMs;
  client.ReadTimeoutMs = kListingTimeoutMs;
  client.Proxy = AProxy;
  TRESTResponse response;
  TRESTRequest request(client, response);
  request.Method = TRESTMethod::Get;
  request.Resource = u"tags";
  listing.Failure = request.Execute();
  if (!listing.Failure && response.StatusCode >= 300)
    listing.Failure = {TFailureKind::HTTPStatus, u"The server at " + request.FullURL() +
                                                     u" answered " + response.ErrorMessage +
                                                     u" instead of its model list."};
  if (!listing.Failure)
    listing.Failure = ReadTagsAnswer(response.RawContent, listing.Models);
  return listing;
}

} // namespace kalvor::host
