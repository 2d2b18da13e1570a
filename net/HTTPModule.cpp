// The module-wide proxy settings and last error of the HTTP wrapper, and their release at unload.
#include "HTTPModule.h"

#include "SystemProxy.h"

namespace kalvor {

THTTPProxySettings& HTTPModuleSettings() {
  // Never destroyed by static destructors: unload releases its contents (ReleaseHTTPModule). At a
  // native process exit the static destructors run before the library's unload, which would then
  // free the strings a second time.
  static THTTPProxySettings* settings = new THTTPProxySettings;
  return *settings;
}

void ReleaseHTTPModule() {
  THTTPProxySettings& s = HTTPModuleSettings();
  s.ProxyMode = 0;
  s.ProxyPort = 80;
  // Swapping with empty strings frees their memory; clear() would keep it.
  for (std::u16string* text : {&s.ProxyAddress, &s.ProxyUser, &s.ProxyPassword, &s.HTTPLastError})
    std::u16string().swap(*text);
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
