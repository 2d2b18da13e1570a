// Bringing the server's models in line with the user's choice: deletions, then downloads.
#include "KalvorAIEngine.h"

namespace kalvor {

// Placeholder until the install flow is built.
bool TKalvorAIEngine::ConfigurePython() {
  ConfigCanceled = false;
  LastError = u"Model installation is not available in this build.";
  return false;
}

} // namespace kalvor
