#include "ProxyAddress.h"

#include "platform/ParseInt.h"
#include "platform/Utf16.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

namespace kalvor {

namespace {

struct TUrlFree {
  void operator()(CURLU* AUrl) const { curl_url_cleanup(AUrl); }
};

// The part as text; nullopt when the address has none. Percent escapes are decoded.
std::optional<std::string> Part(CURLU* AUrl, CURLUPart APart) {
  char* text = nullptr;
  if (curl_url_get(AUrl, APart, &text, CURLU_URLDECODE) != CURLUE_OK || !text)
    return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

} // namespace

std::string TProxyAddress::CurlProxy() const {
  return "http://" + Utf16ToUtf8(Host) + ":" + std::to_string(Port);
}

std::optional<TProxyAddress> ParseProxyAddress(std::u16string_view AValue,
                                               std::u16string& AWhyNot) {
  for (const char16_t c : AValue)
    if (c <= 0x20 || c >= 0x7F) {
      AWhyNot = u"it may hold only printable ASCII characters and no spaces.";
      return std::nullopt;
    }
  std::string text = Utf16ToUtf8(AValue);
  const size_t scheme = text.find("://");
  if (scheme == std::string::npos)
    text = "http://" + text;
  else if (scheme != 4 || (text[0] | 0x20) != 'h' || (text[1] | 0x20) != 't' ||
           (text[2] | 0x20) != 't' || (text[3] | 0x20) != 'p') {
    AWhyNot = u"only an HTTP proxy (http://) can be used.";
    return std::nullopt;
  }
  // Only an authority may follow the scheme, and one "@" at most ends its credentials: curl
  // would make a path or another split out of anything else.
  std::string_view authority = std::string_view(text).substr(text.find("://") + 3);
  if (!authority.empty() && authority.back() == '/')
    authority.remove_suffix(1);
  if (authority.find_first_of("/?#") != std::string_view::npos) {
    AWhyNot = u"nothing but the host and the port may follow the \"http://\".";
    return std::nullopt;
  }
  const size_t at = authority.find('@');
  if (at != std::string_view::npos && authority.find('@', at + 1) != std::string_view::npos) {
    AWhyNot = u"an \"@\" in the user name or password must be written as %40.";
    return std::nullopt;
  }
  // An escape would make a name out of bytes nobody typed (curl decodes it); only the user name
  // and password may hold escapes.
  if (authority.find('%', at == std::string_view::npos ? 0 : at + 1) != std::string_view::npos) {
    AWhyNot = u"the host may not hold % escapes.";
    return std::nullopt;
  }
  std::unique_ptr<CURLU, TUrlFree> url(curl_url());
  if (!url)
    throw std::bad_alloc();
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    AWhyNot = u"it is not an address of the form host:port or http://host:port.";
    return std::nullopt;
  }
  const auto path = Part(url.get(), CURLUPART_PATH);
  if ((path && *path != "/" && !path->empty()) || Part(url.get(), CURLUPART_QUERY) ||
      Part(url.get(), CURLUPART_FRAGMENT)) {
    AWhyNot = u"nothing but the host and the port may follow the \"http://\".";
    return std::nullopt;
  }
  const auto host = Part(url.get(), CURLUPART_HOST);
  if (!host || host->empty()) {
    AWhyNot = u"the host is missing.";
    return std::nullopt;
  }
  TProxyAddress proxy;
  proxy.Host = Utf8ToUtf16(*host);
  if (const auto port = Part(url.get(), CURLUPART_PORT)) {
    const auto number = ParseDecimal(Utf8ToUtf16(*port), 1, 65535);
    if (!number) {
      AWhyNot = u"the port must be a number from 1 to 65535.";
      return std::nullopt;
    }
    proxy.Port = static_cast<int32_t>(*number);
  }
  proxy.User = Utf8ToUtf16(Part(url.get(), CURLUPART_USER).value_or(""));
  proxy.Password = Utf8ToUtf16(Part(url.get(), CURLUPART_PASSWORD).value_or(""));
  return proxy;
}

std::u16string ProxyAddressText(const TProxyAddress& AProxy) {
  std::u16string credentials;
  if (!AProxy.User.empty() || !AProxy.Password.empty())
    credentials = AProxy.User + (AProxy.Password.empty() ? u"" : u":***") + u"@";
  return u"http://" + credentials + AProxy.Host + u":" + Utf8ToUtf16(std::to_string(AProxy.Port));
}

std::u16string MaskProxyPassword(std::u16string_view AValue) {
  const size_t scheme = AValue.find(u"://");
  const size_t start = scheme == std::u16string_view::npos ? 0 : scheme + 3;
  const size_t at = AValue.rfind(u'@');
  if (at != std::u16string_view::npos && at >= start) {
    const size_t colon = AValue.find(u':', start);
    if (colon == std::u16string_view::npos || colon > at)
      return std::u16string(AValue);
    return std::u16string(AValue.substr(0, colon + 1)) + u"***" + std::u16string(AValue.substr(at));
  }
  // No "@": what follows the host's colon is a port or, where the "@" was forgotten, a password.
  // A port of digits is quoted with what follows it; anything else may be the secret.
  size_t hostEnd = start;
  if (start < AValue.size() && AValue[start] == u'[')
    hostEnd = std::min(AValue.find(u']', start), AValue.size());
  const size_t colon = AValue.find(u':', hostEnd);
  if (colon == std::u16string_view::npos)
    return std::u16string(AValue);
  const std::u16string_view rest = AValue.substr(colon + 1);
  const std::u16string_view port = rest.substr(0, rest.find_first_of(u"/?#"));
  if (port.find_first_not_of(u"0123456789") == std::u16string_view::npos)
    return std::u16string(AValue);
  return std::u16string(AValue.substr(0, colon + 1)) + u"***";
}

} // namespace kalvor
