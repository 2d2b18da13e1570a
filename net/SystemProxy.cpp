#include "SystemProxy.h"

#include "platform/ParseInt.h"
#include "platform/Registry.h"

namespace kalvor {

namespace {

constexpr std::u16string_view kInternetSettingsKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The end of the "http=" entry that starts at AFrom: the first ";" not escaped by three
// backslashes, or the end of the text.
size_t EntryEnd(std::u16string_view AValue, size_t AFrom) {
  for (size_t i = AValue.find(u';', AFrom); i != std::u16string_view::npos;
       i = AValue.find(u';', i + 1))
    if (i < AFrom + 3 || AValue.substr(i - 3, 3) != u"\\\\\\")
      return i;
  return AValue.size();
}

} // namespace

TSystemProxy ParseProxyServerValue(std::u16string_view AValue) {
  std::u16string_view server = AValue;
  std::u16string_view portText = u"0";
  const size_t entry = server.find(u"http=");
  if (entry != std::u16string_view::npos) {
    const size_t start = entry + 5;
    server = server.substr(start, EntryEnd(AValue, entry) - start);
  }
  const size_t colon = server.find(u':');
  if (colon != std::u16string_view::npos) {
    portText = server.substr(colon + 1);
    server = server.substr(0, colon);
  }
  const std::optional<int64_t> port = ParseDecimal(portText, INT32_MIN, INT32_MAX);
  if (!port)
    return {};
  return {std::u16string(server), static_cast<int32_t>(*port)};
}

TSystemProxy SystemProxyFromValues(std::optional<uint32_t> AProxyEnable,
                                   const std::optional<std::u16string>& AProxyServer) {
  if (!AProxyEnable || *AProxyEnable == 0 || !AProxyServer)
    return {};
  return ParseProxyServerValue(*AProxyServer);
}

void ReadSystemProxy(std::u16string& AAddress, int32_t& APort, std::u16string& AUser,
                     std::u16string& APassword) {
  // The registry holds no proxy credentials.
  AUser.clear();
  APassword.clear();
  TSystemProxy proxy;
  try {
    proxy = SystemProxyFromValues(ReadUserRegistryDword(kInternetSettingsKey, u"ProxyEnable"),
                                  ReadUserRegistryString(kInternetSettingsKey, u"ProxyServer"));
  } catch (...) {
    proxy = {};
  }
  AAddress = std::move(proxy.Address);
  APort = proxy.Port;
}

} // namespace kalvor
