// Fuzz target: the user's proxy setting as Windows keeps it (the ProxyServer and ProxyEnable
// values), turned into an address and a port, or refused with a text that quotes it.
#include "FuzzBytes.h"
#include "FuzzCheck.h"

#include "engine/Text.h"
#include "net/SystemProxy.h"

using namespace kalvor;

namespace {

bool Same(const TSystemProxy& A, const TSystemProxy& B) {
  return A.Address == B.Address && A.Port == B.Port && bool(A.Failure) == bool(B.Failure);
}

TSystemProxy Proxy(const std::u16string& AAddress, int32_t APort) {
  TSystemProxy proxy;
  proxy.Address = AAddress;
  proxy.Port = APort;
  return proxy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::u16string value =
      fuzz::FuzzText(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  const TSystemProxy proxy = ParseProxyServerValue(value);
  if (proxy.Failure) {
    // Refused: no proxy, and a text that says whose value it was.
    FUZZ_CHECK(proxy.Failure.Kind == TFailureKind::BadAddress);
    FUZZ_CHECK(proxy.Address.empty());
    FUZZ_CHECK(ContainsText(proxy.Failure.Text, u"The system proxy \""));
  } else if (!proxy.Address.empty()) {
    FUZZ_CHECK(proxy.Port >= 1 && proxy.Port <= 65535);
    // A port never stays in the address; an IPv6 address keeps its brackets.
    const size_t colon = proxy.Address.find(u':');
    FUZZ_CHECK(colon == std::u16string::npos || proxy.Address.front() == u'[');
  }

  FUZZ_CHECK(Same(SystemProxyFromValues(1, value), proxy));
  FUZZ_CHECK(Same(SystemProxyFromValues(0xFFFFFFFFu, value), proxy));
  FUZZ_CHECK(Same(SystemProxyFromValues(0, value), TSystemProxy()));
  FUZZ_CHECK(Same(SystemProxyFromValues(std::nullopt, value), TSystemProxy()));
  FUZZ_CHECK(Same(SystemProxyFromValues(1, std::nullopt), TSystemProxy()));

  // A host name and a port made from the value, written in each form Windows writes.
  std::u16string host = u"h";
  for (const char16_t c : value)
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
      host += c;
  const int32_t port = static_cast<int32_t>(value.size() * 2654435761u % 65535 + 1);
  const std::u16string portText = IntToText(port);
  const std::u16string server = host + u":" + portText;
  FUZZ_CHECK(Same(ParseProxyServerValue(server), Proxy(host, port)));
  FUZZ_CHECK(Same(ParseProxyServerValue(server + u" "), Proxy(host, port)));
  FUZZ_CHECK(Same(ParseProxyServerValue(u"http://" + server), Proxy(host, port)));
  FUZZ_CHECK(Same(ParseProxyServerValue(host), Proxy(host, 80)));
  FUZZ_CHECK(Same(ParseProxyServerValue(u"[::1]:" + portText), Proxy(u"[::1]", port)));
  FUZZ_CHECK(Same(
      ParseProxyServerValue(u"ftp=ftp.example:21;http=" + server + u";https=secure.example:443"),
      Proxy(host, port)));
  FUZZ_CHECK(Same(ParseProxyServerValue(u"http=" + server), Proxy(host, port)));
  FUZZ_CHECK(Same(ParseProxyServerValue(u"https=" + server), TSystemProxy()));
  // Forms Windows does not write are refused, never read as no proxy or another one.
  for (const std::u16string& refused :
       {host + u":80x", host + u":-" + portText, u"u:pw@" + server, host + u":0",
        host + u":" + portText + u":1", u"socks5://" + server})
    FUZZ_CHECK(ParseProxyServerValue(refused).Failure);
  return 0;
}
