// Where an engine finds its server and how long its requests may stay silent: the settings a
// TKalvorAIEngine is made with. The library's engine takes the defaults; tests name their server.
#pragma once

#include "kalvor/settings/ApiChoice.h"
#include "kalvor/settings/ServerAddress.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace kalvor {

// A download's server may verify a large model for minutes after a status line saying so; only
// a long silence means it is gone.
inline constexpr std::chrono::minutes kPullSilenceLimit{10};
// A deletion answers within seconds; waiting longer would only freeze the host.
inline constexpr std::chrono::minutes kDeleteSilenceLimit{2};
// A listing the host waits for (CheckConnection, Configure, IsConfigured) holds its window: the
// server answers it from its model folder in milliseconds, so 5 s without a byte means it hangs,
// and the host's window is about to be shown as not responding.
inline constexpr std::chrono::seconds kListingSilenceLimit{5};
// Nobody waits for the listing Init starts, but its worker keeps the library loaded: a server that
// has just been launched gets longer to answer, a hung one does not keep the worker for an hour.
inline constexpr std::chrono::seconds kBackgroundListingSilenceLimit{30};
// A server may take a minute or two to load a large model into memory before it answers.
inline constexpr std::chrono::milliseconds kLoadingWaitLimit{120000};

struct TKalvorEngineSettings {
  std::u16string BaseURL;       // default: kServerBaseURL
  std::u16string ServerProgram; // default: "kalvor" (image name "kalvor.exe" on Windows)
  std::u16string LaunchProgram; // what StartServer launches; default: ServerProgram
  // Called once, when a request first needs the address; unused when BaseURL is set (that
  // server counts as this machine's). Default: ReadServerAddress.
  std::function<TServerAddress()> ReadAddress;
  // The API the server at BaseURL speaks and the key it wants; unused without BaseURL (both are
  // then read with the address). Default: the server's own, no key.
  std::optional<TServerApiKind> Api;
  std::string ApiKey;
  // The keep-alive time, read as KALVOR_KEEP_ALIVE would be; unused without BaseURL. Default:
  // not set.
  std::u16string KeepAlive;
  // How long a download or a deletion may stay silent before it fails.
  std::chrono::milliseconds PullSilenceLimit = kPullSilenceLimit;
  std::chrono::milliseconds DeleteSilenceLimit = kDeleteSilenceLimit;
  // How long a server that says it is still loading the model is asked again.
  std::chrono::milliseconds LoadingWaitLimit = kLoadingWaitLimit;
  // How long the synchronous and the background model listing may stay silent.
  std::chrono::milliseconds ListingSilenceLimit = kListingSilenceLimit;
  std::chrono::milliseconds BackgroundListingSilenceLimit = kBackgroundListingSilenceLimit;
};

} // namespace kalvor
