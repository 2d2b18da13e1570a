#include "SystemProxy.h"

#include "AnswerLimits.h"
#include "ProxyAddress.h"

#include "platform/AsciiCase.h"
#include "platform/Registry.h"
#include "platform/Utf16.h"

namespace kalvor {

namespace {

constexpr std::u16string_view kInternetSettingsKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The end of the entry that starts at AFrom: the first ";" not escaped by three backslashes,
// or the end of the text.
size_t EntryEnd(std::u16string_view AValue, size_t AFrom) {
  for (size_t i = AValue.find(u';', AFrom); i != std::u16string_view::npos;
       i = AValue.find(u';', i + 1))
    if (i < AFrom + 3 || AValue.substr(i - 3, 3) != u"\\\\\\")
      return i;
  return AValue.size();
}

std::u16string_view Trimmed(std::u16string_view AText) {
  while (!AText.empty() && (AText.front() == u' ' || AText.front() == u'\t'))
    AText.remove_prefix(1);
  while (!AText.empty() && (AText.back() == u' ' || AText.back() == u'\t'))
    AText.remove_suffix(1);
  return AText;
}

TSystemProxy Refused(std::u16string_view AValue, const std::u16string& AWhy) {
  TSystemProxy proxy;
  proxy.Failure = {TFailureKind::BadAddress,
                   u"The system proxy \"" + CutText(MaskProxyPassword(AValue), kQuotedValueUnits) +
                       u"\" (ProxyServer in the Windows Internet settings) cannot be used: " +
                       AWhy};
  return proxy;
}

} // namespace

TSystemProxy ParseProxyServerValue(std::u16string_view AValue) {
  const std::u16string_view value = Trimmed(AValue);
  std::u16string_view server = value;
  if (value.find(u'=') != std::u16string_view::npos) {
    // A list per scheme: only the http entry counts.
    bool found = false;
    for (size_t start = 0; start < value.size();) {
      const size_t end = EntryEnd(value, start);
      const std::u16string_view entry = Trimmed(value.substr(start, end - start));
      start = end + 1;
      if (entry.empty())
        continue;
      const size_t equals = entry.find(u'=');
      if (equals == std::u16string_view::npos)
        return Refused(AValue, u"each entry of a list per scheme must read scheme=host:port.");
      if (!found && SameTextAscii(Trimmed(entry.substr(0, equals)), u"http")) {
        server = Trimmed(entry.substr(equals + 1));
        found = true;
      }
    }
    if (!found)
      return {}; // no proxy for HTTP
  }
  if (server.empty())
    return {};
  if (server.find(u'@') != std::u16string_view::npos)
    return Refused(AValue, u"Windows keeps no user name or password in it.");
  // curl reads "host:" as the default port; Windows never writes it.
  if (server.back() == u':')
    return Refused(AValue, u"the port must be a number from 1 to 65535.");
  std::u16string whyNot;
  const std::optional<TProxyAddress> address = ParseProxyAddress(server, whyNot);
  if (!address)
    return Refused(AValue, whyNot);
  TSystemProxy proxy;
  proxy.Address = address->Host;
  proxy.Port = address->Port;
  return proxy;
}

TSystemProxy SystemProxyFromValues(std::optional<uint32_t> AProxyEnable,
                                   const std::optional<std::u16string>& AProxyServer) {
  if (!AProxyEnable || *AProxyEnable == 0 || !AProxyServer)
    return {};
  return ParseProxyServerValue(*AProxyServer);
}

TSystemProxy ReadSystemProxy() {
  try {
    return SystemProxyFromValues(ReadUserRegistryDword(kInternetSettingsKey, u"ProxyEnable"),
                                 ReadUserRegistryString(kInternetSettingsKey, u"ProxyServer"));
  } catch (...) {
    return {};
  }
}

void ReadSystemProxy(std::u16string& AAddress, int32_t& APort, std::u16string& AUser,
                     std::u16string& APassword) {
  // The registry holds no proxy credentials.
  AUser.clear();
  APassword.clear();
  TSystemProxy proxy = ReadSystemProxy();
  AAddress = std::move(proxy.Address);
  APort = AAddress.empty() ? 0 : proxy.Port;
}

} // namespace kalvor
