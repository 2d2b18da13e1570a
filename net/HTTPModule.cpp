// The module-wide proxy settings and last error of the HTTP wrapper, and their release at unload.
#include "HTTPModule.h"

#include "SystemProxy.h"

namespace kalvor {

namespace {
// Owned by the module's load and unload, never by a static destructor: at a native process exit
// those run before the library's unload, which would then free the strings a second time.
THTTPProxySettings* gSettings = nullptr;
} // namespace

THTTPProxySettings& HTTPModuleSettings() {
  if (!gSettings)
    gSettings = new THTTPProxySettings;
  return *gSettings;
}

void ReleaseHTTPModule() {
  // The next use starts from the initial settings.
  delete gSettings;
  gSettings = nullptr;
}

void ApplyProxyMode() {
  THTTPProxySettings& s = HTTPModuleSettings();
  switch (s.ProxyMode) {
  case 0:
    s.ProxyAddress.clear();
    s.ProxyPort = 80;
    s.ProxyUser.clear();
    s.ProxyPassword.clear();
    break;
  case 2:
    ReadSystemProxy(s.ProxyAddress, s.ProxyPort, s.ProxyUser, s.ProxyPassword);
    break;
  default:
    break; // the settings stay as the program set them
  }
}

} // namespace kalvor
