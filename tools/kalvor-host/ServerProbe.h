// What kalvor-host finds out about the model server on its own, beside what the library answers:
// the settings as the library reads them and the listing asked for directly, so that each step of
// the check can be shown apart. Sends one GET of the listing; changes no setting.
#pragma once

#include "kalvor/settings/ApiChoice.h"
#include "kalvor/settings/ApiKeySetting.h"
#include "kalvor/settings/ProxySetting.h"
#include "kalvor/settings/ServerAddress.h"
#include "net/Failure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalvor::host {

struct TListing {
  TFailure Failure;
  int32_t Status = 0; // the answer's HTTP status; 0 when none came
  std::vector<std::u16string> Models;
};

// The address, proxy and key the library would use in this process and environment: it reads the
// same settings with the same code. A proxy value that cannot be used is reported with the proxy
// only.
struct TServerSettings {
  TServerAddress Address; // with the API's path ("/api" or "/v1")
  TApiChoice Api;
  TProxySetting Proxy;
  TApiKeySetting ApiKey;
};

// The resource the listing is asked at: "tags", or "models" for the OpenAI-compatible API.
std::u16string ListingResource(const TServerSettings& ASettings);

// True when a key would travel unencrypted to another machine: plain http to a host that is not
// this one.
bool KeyGoesOverPlainHttp(const TServerSettings& ASettings);
TServerSettings ReadServerSettings();

// The listing of the server the settings name, through its proxy and with its key, and with the
// connect time-out the library gives it.
TListing AskForListing(const TServerSettings& ASettings);
// Any thread: a listing that runs now fails as cancelled, and one asked for later is not sent.
void CancelListing();

} // namespace kalvor::host
