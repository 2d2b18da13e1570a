// Fuzz target: the user's proxy setting as Windows keeps it (the ProxyServer and ProxyEnable
// values), turned into an address and a port.
#include "FuzzBytes.h"
#include "FuzzCheck.h"

#include "engine/Text.h"
#include "net/SystemProxy.h"

using namespace kalvor;

namespace {

bool Same(const TSystemProxy& A, const TSystemProxy& B) {
  return A.Address == B.Address && A.Port == B.Port;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::u16string value =
      fuzz::FuzzText(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  const TSystemProxy proxy = ParseProxyServerValue(value);
  // The address is a piece of the value, and no proxy has no port.
  FUZZ_CHECK(value.find(proxy.Address) != std::u16string::npos);
  FUZZ_CHECK(!ContainsText(proxy.Address, u":"));
  if (!ContainsText(value, u"http=") && !ContainsText(value, u":"))
    FUZZ_CHECK(Same(proxy, {value, 0}));

  FUZZ_CHECK(Same(SystemProxyFromValues(1, value), proxy));
  FUZZ_CHECK(Same(SystemProxyFromValues(0xFFFFFFFFu, value), proxy));
  FUZZ_CHECK(Same(SystemProxyFromValues(0, value), TSystemProxy()));
  FUZZ_CHECK(Same(SystemProxyFromValues(std::nullopt, value), TSystemProxy()));
  FUZZ_CHECK(Same(SystemProxyFromValues(1, std::nullopt), TSystemProxy()));

  // A host and a port made from the value, written both ways the setting can hold them.
  std::u16string host;
  for (const char16_t c : value)
    if (c != u':' && c != u';' && c != u'=')
      host += c;
  const int32_t port = static_cast<int32_t>(value.size() * 2654435761u);
  const std::u16string portText = IntToText(port);
  FUZZ_CHECK(Same(ParseProxyServerValue(host + u":" + portText), {host, port}));
  FUZZ_CHECK(Same(ParseProxyServerValue(host), {host, 0}));
  FUZZ_CHECK(Same(ParseProxyServerValue(u"ftp=ftp.example:21;http=" + host + u":" + portText +
                                        u";https=secure.example:443"),
                  {host, port}));
  FUZZ_CHECK(Same(ParseProxyServerValue(u"http=" + host + u":" + portText), {host, port}));
  // A port that is not a number means no proxy at all.
  FUZZ_CHECK(Same(ParseProxyServerValue(host + u":80x"), TSystemProxy()));
  return 0;
}
