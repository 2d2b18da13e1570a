/*
 * Checks a configured server address and builds the base URL from its parts. Parse splits the text
 * into scheme, host, port and path prefix and stops at the first reason to refuse it;
 * ParseServerAddress then joins the parts or turns the reason into a failure that quotes the
 * value. Environment and registry reads come in through FromText, which picks the default, a
 * refusal or a parse. Parse also decides whether the host is this machine, from the text alone and
 * without looking up a name.
 */
#include "kalvor/settings/ServerAddress.h"

#include "kalvor/Addresses.h"

#include "engine/Text.h"

#include "platform/Environment.h"
#include "platform/IPAddress.h"
#include "platform/ParseInt.h"
#include "platform/Registry.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kalvor {

namespace {

constexpr char16_t kServerPort[] = u"11434";
constexpr char16_t kPathSuffix[] = u"/api";

bool IsLetter(char16_t C) {
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

// True for an empty text, so callers that need at least one character check for that themselves.
bool AllOf(std::u16string_view AText, bool (*APredicate)(char16_t)) {
  for (const char16_t c : AText)
    if (!APredicate(c))
      return false;
  return true;
}

bool IsHostLabelChar(char16_t C) {
  return IsLetter(C) || IsAsciiDigit(C) || C == u'-';
}

// A DNS name of letters, digits and hyphens. A name whose last label is a number is refused: URL
// parsers read "127.1" or "0x7f.1" as an IPv4 address, which would slip past the loopback test.
bool IsHostName(std::u16string_view AText) {
  // 253 and 63 are the DNS limits for a whole name and for a single label.
  if (AText.empty() || AText.size() > 253)
    return false;
  size_t start = 0;
  std::u16string_view label;
  // The loop also runs when start equals the size. For "host." the first pass takes "host" and
  // sets start to 5, the second finds an empty label, and the name is refused.
  while (start <= AText.size()) {
    size_t end = AText.find(u'.', start);
    if (end == std::u16string_view::npos)
      end = AText.size();
    label = AText.substr(start, end - start);
    if (label.empty() || label.size() > 63 || !AllOf(label, IsHostLabelChar) ||
        label.front() == u'-' || label.back() == u'-')
      return false;
    start = end + 1;
  }
  // Here label still holds the last label of the name. "0x7f" has only hex digits after "0x" and
  // is refused, and so is a bare "0x", since AllOf accepts the empty rest; "0xyz" remains a name.
  const bool hexNumber = label.size() > 1 && label[0] == u'0' && AsciiLower(label[1]) == u'x' &&
                         AllOf(label.substr(2), [](char16_t C) { return HexDigitValue(C) >= 0; });
  return !AllOf(label, [](char16_t C) { return IsAsciiDigit(C); }) && !hexNumber;
}

bool IsPathChar(char16_t C) {
  return IsLetter(C) || IsAsciiDigit(C) || C == u'-' || C == u'.' || C == u'_' || C == u'~';
}

struct TParsed {
  std::u16string Scheme = u"http";
  std::u16string Host;
  bool IsIPv6 = false;
  std::u16string Port; // empty: the scheme's own
  std::u16string Prefix;
  bool IsLoopback = false;
};

// Empty on success, else why AValue is no address.
std::u16string Parse(std::u16string_view AValue, TParsed& AOut) {
  // These checks cover the whole value before it is split, so the steps below handle printable
  // ASCII only, and an "@" or "?" is refused in the path as well as in the host.
  for (const char16_t c : AValue) {
    if (c == u' ' || c == u'\t')
      return u"it contains a space.";
    if (c < 0x20 || c >= 0x7F)
      return u"it contains a character that is not printable ASCII.";
  }
  if (AValue.find(u'@') != std::u16string_view::npos)
    return u"a user name or password does not belong in it.";
  if (AValue.find_first_of(u"?#") != std::u16string_view::npos)
    return u"a query or fragment does not belong in it.";
  if (AValue.find(u'\\') != std::u16string_view::npos)
    return u"it contains a backslash.";

  // A digit after the colon is let through because "http" may itself be a host name: "http:8080"
  // is that host with a port, while "http:/host" is refused. The u'x' is used when nothing follows
  // the colon, so "http:" is refused too.
  std::u16string_view rest = AValue;
  // "http//host", "http:/host", "https:host": a scheme whose "://" came out wrong.
  for (const std::u16string_view scheme : {u"http", u"https"})
    if (rest.size() > scheme.size() && SameTextAscii(rest.substr(0, scheme.size()), scheme) &&
        (rest[scheme.size()] == u'/' ||
         (rest[scheme.size()] == u':' && rest.substr(scheme.size(), 3) != u"://" &&
          !IsAsciiDigit(rest.size() > scheme.size() + 1 ? rest[scheme.size() + 1] : u'x')))) {
      std::u16string reason(u"\"");
      reason.append(scheme).append(u"\" must be followed by \"://\", as in ");
      return reason.append(scheme).append(u"://host:port.");
    }
  const size_t schemeEnd = rest.find(u"://");
  bool hasScheme = false;
  if (schemeEnd != std::u16string_view::npos) {
    const std::u16string_view scheme = rest.substr(0, schemeEnd);
    if (SameTextAscii(scheme, u"http"))
      AOut.Scheme = u"http";
    else if (SameTextAscii(scheme, u"https"))
      AOut.Scheme = u"https";
    else
      return u"only http:// and https:// can be used.";
    hasScheme = true;
    rest = rest.substr(schemeEnd + 3);
  }

  // Without a slash pathStart is npos, and the authority is all of the rest.
  const size_t pathStart = rest.find(u'/');
  std::u16string_view authority = rest.substr(0, pathStart);
  std::u16string_view path =
      pathStart == std::u16string_view::npos ? std::u16string_view() : rest.substr(pathStart);

  std::u16string_view host = authority;
  std::u16string_view port;
  bool hasPort = false;
  if (!authority.empty() && authority[0] == u'[') {
    const size_t close = authority.find(u']');
    if (close == std::u16string_view::npos)
      return u"the IPv6 address lacks its closing bracket.";
    host = authority.substr(1, close - 1);
    const std::u16string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != u':')
        return u"only a port may follow the IPv6 address.";
      port = after.substr(1);
      hasPort = true;
    }
    const auto bytes = ParseIPv6Address(host);
    if (!bytes)
      return u"the text in brackets is not an IPv6 address.";
    AOut.IsIPv6 = true;
    // "::" (every interface), "::1", and IPv4 addresses mapped as ::ffff:a.b.c.d.
    constexpr std::array<uint8_t, 16> kAny{};
    constexpr std::array<uint8_t, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    constexpr std::array<uint8_t, 12> kMappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    const bool mapped = std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), bytes->begin());
    if (*bytes == kAny) {
      AOut.Host = u"::1"; // "every interface" to the server is this machine to a client
      AOut.IsLoopback = true;
    } else {
      // The host is kept without brackets; IsIPv6 tells ParseServerAddress to put them back in the
      // URL.
      AOut.Host = std::u16string(host);
      AOut.IsLoopback = *bytes == kLoopback || (mapped && (*bytes)[12] == 127);
    }
  } else {
    const size_t colon = authority.find(u':');
    if (colon != std::u16string_view::npos) {
      // A second colon can only come from an IPv6 address without brackets, where the port could
      // not be told from the last group.
      if (authority.find(u':', colon + 1) != std::u16string_view::npos)
        return u"an IPv6 address must be written in brackets, as in [::1]:11434.";
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      hasPort = true;
    }
    if (host.empty())
      return u"the host is missing.";
    // A host of digits and dots alone has to be a valid IPv4 address; it never gets a second
    // chance as a host name.
    if (AllOf(host, [](char16_t C) { return IsAsciiDigit(C) || C == u'.'; })) {
      const auto bytes = ParseIPv4Address(host);
      if (!bytes)
        return u"the host is not a valid IPv4 address.";
      if ((*bytes)[0] == 0 && (*bytes)[1] == 0 && (*bytes)[2] == 0 && (*bytes)[3] == 0) {
        AOut.Host = u"127.0.0.1"; // connecting to 0.0.0.0 fails on Windows
        AOut.IsLoopback = true;
      } else {
        AOut.Host = std::u16string(host);
        AOut.IsLoopback = (*bytes)[0] == 127;
      }
    } else {
      if (!IsHostName(host))
        return u"the host is not a valid host name.";
      AOut.Host = std::u16string(host);
      // Only the literal name counts. Another name that resolves to this machine is treated as a
      // remote server.
      AOut.IsLoopback = SameTextAscii(host, u"localhost");
    }
  }
  if (AOut.Host.empty())
    return u"the host is missing.";

  // hasPort is kept apart from port so that "host:" with nothing after the colon is refused
  // instead of getting a default. Checking for digits first keeps signs and other characters away
  // from ParseDecimal.
  if (hasPort) {
    const auto number = !port.empty() && AllOf(port, [](char16_t C) { return IsAsciiDigit(C); })
                            ? ParseDecimal(port, 1, 65535)
                            : std::nullopt;
    if (!number)
      return u"the port must be a number from 1 to 65535.";
    AOut.Port = std::u16string(port);
  } else if (!hasScheme) {
    AOut.Port = kServerPort;
  }

  // All trailing slashes go first, so "/llm/" and "/llm" give the same prefix and a lone "/" gives
  // none. An empty part found after this lies inside the path, as in "/a//b".
  while (!path.empty() && path.back() == u'/')
    path.remove_suffix(1);
  size_t start = 1;
  while (start <= path.size() && !path.empty()) {
    size_t end = path.find(u'/', start);
    if (end == std::u16string_view::npos)
      end = path.size();
    const std::u16string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == u"." || segment == u"..")
      return u"the path after the host has an empty, \".\" or \"..\" part.";
    if (!AllOf(segment, IsPathChar))
      return u"the path after the host may hold only letters, digits and - . _ ~.";
    start = end + 1;
  }
  // An address copied with the server's "/api" already on it names the base itself.
  if (path.size() >= 4 && path.substr(path.size() - 4) == kPathSuffix)
    path.remove_suffix(4);
  AOut.Prefix = std::u16string(path);
  return {};
}

} // namespace

TServerAddress TServerAddress::Default() {
  TServerAddress address;
  address.BaseURL = kServerBaseURL;
  address.Host = u"127.0.0.1";
  return address;
}

TServerAddress ParseServerAddress(std::u16string_view AValue, TServerAddressSource ASource) {
  TServerAddress address;
  address.Source = ASource;
  TParsed parsed;
  const std::u16string reason = Parse(AValue, parsed);
  if (!reason.empty()) {
    // IsLoopback starts out true, so a failure has to clear it, or the steps meant for a server on
    // this machine would apply to an address nobody could read.
    address.IsLoopback = false;
    address.Failure = {TFailureKind::BadAddress,
                       u"The model server address " + QuotedSettingValue(AValue) + u" set in " +
                           ServerAddressSourceName(ASource) + u" cannot be used: " + reason};
    return address;
  }
  address.Host = parsed.Host;
  address.IsLoopback = parsed.IsLoopback;
  address.BaseURL = parsed.Scheme + u"://" +
                    (parsed.IsIPv6 ? u"[" + parsed.Host + u"]" : parsed.Host) +
                    (parsed.Port.empty() ? u"" : u":" + parsed.Port) + parsed.Prefix + kPathSuffix;
  return address;
}

TServerAddress ChooseServerAddress(const std::optional<std::u16string>& AEnvironment,
                                   const std::optional<std::u16string>& ARegistry) {
  // A value that is set but cannot be used is returned as a failure; the registry is not tried in
  // its place.
  if (AEnvironment && !AEnvironment->empty())
    return ParseServerAddress(*AEnvironment, TServerAddressSource::Environment);
  if (ARegistry && !ARegistry->empty())
    return ParseServerAddress(*ARegistry, TServerAddressSource::Registry);
  return TServerAddress::Default();
}

namespace {

// RefusedSetting does not fit here, because it would leave IsLoopback at its initial true.
TServerAddress Refused(TServerAddressSource ASource, std::u16string AReason) {
  TServerAddress address;
  address.Source = ASource;
  address.IsLoopback = false;
  address.Failure = {TFailureKind::BadAddress, std::move(AReason)};
  return address;
}

// The default has to be Default(), as a plain TServerAddress has an empty BaseURL and no Failure
// to explain it.
TServerAddress FromText(const TSettingText& AText) {
  return SettingFrom(AText, TServerAddress::Default(), ParseServerAddress, Refused);
}

} // namespace

TServerAddress ReadServerAddress() {
  return FromText(ReadSettingText(kServerAddressNames));
}

TServerAddress RegistryServerAddress(const std::optional<TRegistryValue>& AValue) {
  return FromText(RegistrySettingText(kServerAddressNames, AValue));
}

// Calling this twice adds the address only once, since the second call finds it in the text. An
// empty text stays empty, so it still reads as no failure.
std::u16string NamingServer(std::u16string_view AText, std::u16string_view ABaseURL) {
  std::u16string text(AText);
  if (!ABaseURL.empty() && !text.empty() && text.find(ABaseURL) == std::u16string::npos)
    text.append(u" (the server at ").append(ABaseURL).append(u")");
  return text;
}

std::u16string ServerAddressSourceName(TServerAddressSource ASource) {
  return SettingSourceName(kServerAddressNames, ASource);
}

} // namespace kalvor
