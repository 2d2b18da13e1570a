/*
 * Finds the model server's address and brings it into one normal form. ReadServerAddress takes the
 * environment variable, else the registry value, else the built-in default; a configured text goes
 * through Parse, which splits it into scheme, host, port and path and checks each part.
 * ParseServerAddress then joins the checked parts into a base URL, or records a failure that names
 * the source and the reason. Whether the host is this machine is settled along the way, from the
 * parsed numbers rather than from the text.
 */
#include "ServerAddress.h"

#include "Addresses.h"

#include "engine/Text.h"

#include "platform/Environment.h"
#include "platform/ParseInt.h"
#include "platform/Registry.h"
#include "platform/Utf16.h"

#include <array>
#include <cstdint>

namespace kalvor {

namespace {

constexpr char16_t kServerPort[] = u"11434";
constexpr char16_t kPathSuffix[] = u"/api";
// The limit given to CutText for the address quoted in a failure text.
constexpr size_t kQuotedValueUnits = 200;

bool IsDigit(char16_t C) {
  return C >= u'0' && C <= u'9';
}

bool IsHexDigit(char16_t C) {
  return IsDigit(C) || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
}

bool IsLetter(char16_t C) {
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

// True for an empty text, so callers for which empty is wrong test that themselves.
bool AllOf(std::u16string_view AText, bool (*APredicate)(char16_t)) {
  for (const char16_t c : AText)
    if (!APredicate(c))
      return false;
  return true;
}

// Strict dotted quad: four decimal parts of 0 to 255 without leading zeros, which some resolvers
// would read as octal.
std::optional<std::array<uint8_t, 4>> ParseIPv4(std::u16string_view AText) {
  std::array<uint8_t, 4> bytes{};
  size_t start = 0;
  for (size_t part = 0; part < 4; ++part) {
    // The last part takes everything that is left, so in "1.2.3.4.5" it is "4.5", which fails the
    // digit test.
    const size_t end = part == 3 ? AText.size() : AText.find(u'.', start);
    if (end == std::u16string_view::npos)
      return std::nullopt;
    const std::u16string_view digits = AText.substr(start, end - start);
    // "0" passes and "01" does not; at most three digits reach the conversion.
    if (digits.empty() || digits.size() > 3 || !AllOf(digits, IsDigit) ||
        (digits.size() > 1 && digits[0] == u'0'))
      return std::nullopt;
    const auto value = ParseDecimal(digits, 0, 255);
    if (!value)
      return std::nullopt;
    bytes[part] = static_cast<uint8_t>(*value);
    start = end + 1;
  }
  return bytes;
}

// RFC 4291 text form: up to eight groups of hex digits, one "::" for a run of zero groups, an
// IPv4 tail. No zone index: it means nothing to another program and curl would need it encoded.
std::optional<std::array<uint16_t, 8>> ParseIPv6(std::u16string_view AText) {
  // Groups are filled from the left as they are read; gap remembers how many stood before the
  // "::", and the end of the function moves the later ones to the right.
  std::array<uint16_t, 8> groups{};
  size_t count = 0;
  std::optional<size_t> gap;
  size_t i = 0;
  // A leading "::" is taken here, because the loop expects each part to start with a digit. A
  // single leading colon is refused.
  if (AText.substr(0, 2) == u"::") {
    gap = 0;
    i = 2;
  } else if (AText.empty() || AText[0] == u':') {
    return std::nullopt;
  }
  while (i < AText.size()) {
    size_t end = AText.find(u':', i);
    if (end == std::u16string_view::npos)
      end = AText.size();
    const std::u16string_view part = AText.substr(i, end - i);
    if (part.find(u'.') != std::u16string_view::npos) {
      const auto v4 = ParseIPv4(part);
      // The IPv4 tail has to be the last part and fills two groups, so at most six may precede it.
      if (!v4 || end != AText.size() || count > 6)
        return std::nullopt;
      groups[count++] = static_cast<uint16_t>((*v4)[0] << 8 | (*v4)[1]);
      groups[count++] = static_cast<uint16_t>((*v4)[2] << 8 | (*v4)[3]);
      break;
    }
    // The count test also keeps the write below inside the array when a ninth group follows.
    if (part.empty() || part.size() > 4 || !AllOf(part, IsHexDigit) || count == 8)
      return std::nullopt;
    uint16_t value = 0;
    for (const char16_t c : part)
      value = static_cast<uint16_t>(value * 16 + (IsDigit(c)  ? c - u'0'
                                                  : c >= u'a' ? c - u'a' + 10
                                                              : c - u'A' + 10));
    groups[count++] = value;
    if (end == AText.size())
      break;
    // In "fe80::1" the gap is set to 1 after the first group and reading goes on at "1". A second
    // "::" is refused, since the lengths of the two runs could not be told apart.
    if (end + 1 < AText.size() && AText[end + 1] == u':') {
      if (gap)
        return std::nullopt;
      gap = count;
      i = end + 2;
    } else {
      i = end + 1;
      if (i == AText.size())
        return std::nullopt; // a single trailing colon
    }
  }
  // With a gap at most seven groups may be written out, so "::" stands for at least one zero
  // group; without one all eight are needed.
  if (gap ? count > 7 : count != 8)
    return std::nullopt;
  if (gap) {
    const size_t tail = count - *gap;
    // Moved from the last group backwards, so no group is overwritten before it has been read. For
    // "fe80::1" count is 2 and tail is 1: the 1 goes from index 1 to index 7, and index 1 becomes
    // zero.
    for (size_t k = 0; k < tail; ++k) {
      groups[7 - k] = groups[count - 1 - k];
      groups[count - 1 - k] = 0;
    }
  }
  return groups;
}

bool IsHostLabelChar(char16_t C) {
  return IsLetter(C) || IsDigit(C) || C == u'-';
}

// A DNS name of letters, digits and hyphens. A name whose last label is a number is refused: URL
// parsers read "127.1" or "0x7f.1" as an IPv4 address, which would slip past the loopback test.
bool IsHostName(std::u16string_view AText) {
  // 253 characters for the name and 63 for each label are the limits of DNS.
  if (AText.empty() || AText.size() > 253)
    return false;
  size_t start = 0;
  std::u16string_view label;
  // The bound includes the end of the text, so a trailing dot produces an empty label and the name
  // is refused.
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
  // label still holds the last label here. "0x" without further digits counts as a number too.
  const bool hexNumber = label.size() > 1 && label[0] == u'0' && AsciiLower(label[1]) == u'x' &&
                         AllOf(label.substr(2), IsHexDigit);
  return !AllOf(label, IsDigit) && !hexNumber;
}

// The percent sign is left out, so an encoded character, such as an encoded dot, is refused rather
// than passed on.
bool IsPathChar(char16_t C) {
  return IsLetter(C) || IsDigit(C) || C == u'-' || C == u'.' || C == u'_' || C == u'~';
}

// The pieces of an address as Parse found them, to be used only when it returned no reason; after
// a failure some may already be filled. Host is held without brackets, and Prefix is empty or
// begins with a slash and does not end in one.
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
  // Runs over the whole value before it is split, so all later steps deal with printable ASCII
  // only.
  for (const char16_t c : AValue) {
    if (c == u' ' || c == u'\t')
      return u"it contains a space.";
    if (c < 0x20 || c >= 0x7F)
      return u"it contains a character that is not printable ASCII.";
  }
  // Refused anywhere in the value, the path included, as are the characters tested next.
  if (AValue.find(u'@') != std::u16string_view::npos)
    return u"a user name or password does not belong in it.";
  if (AValue.find_first_of(u"?#") != std::u16string_view::npos)
    return u"a query or fragment does not belong in it.";
  if (AValue.find(u'\\') != std::u16string_view::npos)
    return u"it contains a backslash.";

  std::u16string_view rest = AValue;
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

  const size_t pathStart = rest.find(u'/');
  // Without a slash pathStart is npos, and the authority is all of the rest.
  std::u16string_view authority = rest.substr(0, pathStart);
  std::u16string_view path =
      pathStart == std::u16string_view::npos ? std::u16string_view() : rest.substr(pathStart);

  std::u16string_view host = authority;
  std::u16string_view port;
  bool hasPort = false;
  // Brackets come first, because the colons inside them must not be taken for the start of a port.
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
    const auto groups = ParseIPv6(host);
    if (!groups)
      return u"the text in brackets is not an IPv6 address.";
    AOut.IsIPv6 = true;
    // Covers the first seven groups only; the last one then tells "::" (0) from "::1" (1).
    bool allZero = true;
    for (size_t k = 0; k < 7; ++k)
      allZero = allZero && (*groups)[k] == 0;
    const bool mapped = (*groups)[0] == 0 && (*groups)[1] == 0 && (*groups)[2] == 0 &&
                        (*groups)[3] == 0 && (*groups)[4] == 0 && (*groups)[5] == 0xFFFF;
    if (allZero && (*groups)[7] == 0) {
      AOut.Host = u"::1"; // "every interface" to the server is this machine to a client
      AOut.IsLoopback = true;
    } else {
      AOut.Host = std::u16string(host);
      AOut.IsLoopback = (allZero && (*groups)[7] == 1) || (mapped && ((*groups)[6] >> 8) == 127);
    }
  } else {
    const size_t colon = authority.find(u':');
    if (colon != std::u16string_view::npos) {
      // A second colon can be no port separator, so the text is taken for an unbracketed IPv6
      // address.
      if (authority.find(u':', colon + 1) != std::u16string_view::npos)
        return u"an IPv6 address must be written in brackets, as in [::1]:11434.";
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      hasPort = true;
    }
    if (host.empty())
      return u"the host is missing.";
    // Digits and dots alone have to form a strict IPv4 address; "10.1" is refused here and not
    // tried as a host name.
    if (AllOf(host, [](char16_t C) { return IsDigit(C) || C == u'.'; })) {
      const auto bytes = ParseIPv4(host);
      if (!bytes)
        return u"the host is not a valid IPv4 address.";
      if ((*bytes)[0] == 0 && (*bytes)[1] == 0 && (*bytes)[2] == 0 && (*bytes)[3] == 0) {
        AOut.Host = u"127.0.0.1"; // connecting to 0.0.0.0 fails on Windows
        AOut.IsLoopback = true;
      } else {
        AOut.Host = std::u16string(host);
        // The whole 127.x.x.x range is loopback, not just 127.0.0.1.
        AOut.IsLoopback = (*bytes)[0] == 127;
      }
    } else {
      if (!IsHostName(host))
        return u"the host is not a valid host name.";
      AOut.Host = std::u16string(host);
      // Judged by the name alone, nothing is resolved: another name that leads to this machine
      // does not count as loopback.
      AOut.IsLoopback = SameTextAscii(host, u"localhost");
    }
  }
  if (AOut.Host.empty())
    return u"the host is missing.";

  if (hasPort) {
    // A colon with nothing after it fails as well, and the digit test keeps signs out.
    const auto number =
        !port.empty() && AllOf(port, IsDigit) ? ParseDecimal(port, 1, 65535) : std::nullopt;
    if (!number)
      return u"the port must be a number from 1 to 65535.";
    AOut.Port = std::u16string(port);
  } else if (!hasScheme) {
    // With a scheme but no port, Port stays empty and the URL is written without one.
    AOut.Port = kServerPort;
  }

  // "box/" and "box" thus give the same address, and the suffix added later does not follow a
  // double slash.
  while (!path.empty() && path.back() == u'/')
    path.remove_suffix(1);
  // The path begins with a slash, so the first segment starts at 1. "/a//b" is refused for its
  // empty middle segment.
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
  AOut.Prefix = std::u16string(path);
  return {};
}

} // namespace

// Does not go through Parse: Host is written out separately and has to stay in step with the host
// in kServerBaseURL.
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
    // An address that could not be read is not counted as this machine.
    address.IsLoopback = false;
    address.Failure = {TFailureKind::BadAddress,
                       u"The model server address \"" + CutText(AValue, kQuotedValueUnits) +
                           u"\" set in " + ServerAddressSourceName(ASource) + u" cannot be used: " +
                           reason};
    return address;
  }
  address.Host = parsed.Host;
  address.IsLoopback = parsed.IsLoopback;
  // An IPv6 host gets its brackets back here, since otherwise its colons would run into the port.
  address.BaseURL = parsed.Scheme + u"://" +
                    (parsed.IsIPv6 ? u"[" + parsed.Host + u"]" : parsed.Host) +
                    (parsed.Port.empty() ? u"" : u":" + parsed.Port) + parsed.Prefix + kPathSuffix;
  return address;
}

// An empty value counts as not set. A non-empty one is final even when it cannot be parsed: its
// failure is returned and the next source is not tried.
TServerAddress ChooseServerAddress(const std::optional<std::u16string>& AEnvironment,
                                   const std::optional<std::u16string>& ARegistry) {
  if (AEnvironment && !AEnvironment->empty())
    return ParseServerAddress(*AEnvironment, TServerAddressSource::Environment);
  if (ARegistry && !ARegistry->empty())
    return ParseServerAddress(*ARegistry, TServerAddressSource::Registry);
  return TServerAddress::Default();
}

TServerAddress ReadServerAddress() {
  const auto environment = ReadEnvironmentVariable(kServerAddressVariable);
  // The registry is not read when the environment decides.
  if (environment && !environment->empty())
    return ChooseServerAddress(environment, std::nullopt);
  // The environment value is unset or empty at this point, which ChooseServerAddress treats alike.
  return ChooseServerAddress(std::nullopt,
                             ReadUserRegistryString(kServerAddressKey, kServerAddressValue));
}

// Worded to complete "set in ..." in the failure text, so the user learns where to correct the
// value.
std::u16string ServerAddressSourceName(TServerAddressSource ASource) {
  switch (ASource) {
  case TServerAddressSource::Environment:
    return kServerAddressVariable;
  case TServerAddressSource::Registry:
    return std::u16string(u"the registry value HKEY_CURRENT_USER\\") + kServerAddressKey + u"\\" +
           kServerAddressValue;
  case TServerAddressSource::Default:
    break;
  }
  return u"the built-in default";
}

} // namespace kalvor
