// The settings a request to the server is made with, read together on the first request: the
// address (with the API's path), the API choice, the key, the keep-alive time and the proxy that
// counts for the address. A setting that cannot be used becomes the address's failure, so that
// every operation on the server says why. Reads the environment and the registry: MUST NOT run
// under the loader lock.
#pragma once

#include "kalvor/settings/ApiChoice.h"
#include "kalvor/settings/ApiKeySetting.h"
#include "kalvor/settings/KeepAliveSetting.h"
#include "kalvor/settings/ProxySetting.h"
#include "kalvor/settings/ServerAddress.h"

#include <optional>

namespace kalvor {

struct TServerSettings {
  TServerAddress Address;
  TApiChoice Api;
  TApiKeySetting Key;
  TKeepAliveSetting KeepAlive;
  TProxySetting Proxy; // none for a server on this machine
};

// The settings for AAddress, as read by ReadServerAddress or given by a test; AApi, when given,
// is the API chosen already and not read.
TServerSettings ReadServerSettings(TServerAddress AAddress, std::optional<TApiChoice> AApi);

} // namespace kalvor
