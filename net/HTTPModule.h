// The HTTP wrapper's module-wide settings: where the proxy comes from, the proxy itself and the
// message of the last failure the module caught. Process-wide and unlocked: the system creates
// and uses one wrapper at a time. Nothing here performs a transfer.
#pragma once

#include <cstdint>
#include <string>

namespace kalvor {

struct THTTPProxySettings {
  uint8_t ProxyMode = 0; // 0: no proxy, 2: the user's system proxy, other: as set here
  std::u16string ProxyAddress;
  int32_t ProxyPort = 80;
  std::u16string ProxyUser;
  std::u16string ProxyPassword;
  std::u16string HTTPLastError; // written on every caught failure; nothing in the system reads it
};
THTTPProxySettings& HTTPModuleSettings();

// Frees the settings; the next use starts from the initial ones. For library unload.
void ReleaseHTTPModule();

// Refreshes the four proxy settings from ProxyMode; every new wrapper runs it.
void ApplyProxyMode();

} // namespace kalvor
