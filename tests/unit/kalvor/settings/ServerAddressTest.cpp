// The server address parser: every accepted form with the base address it gives, every refused
// form with its reason, the order of the sources, and the reader over the real environment.
#include "../../net/TestEnvironment.h"
#include "support/TestText.h"

#include "kalvor/Addresses.h"
#include "kalvor/settings/ApiChoice.h"
#include "kalvor/settings/ServerAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvor {
namespace {

using test::Narrow;

TEST(ServerAddressTest, AcceptedForms) {
  struct TCase {
    const char16_t* Value;
    const char16_t* BaseURL;
    const char16_t* Host;
    bool Loopback;
  } cases[] = {
      {u"127.0.0.1", u"http://127.0.0.1:11434/api", u"127.0.0.1", true},
      {u"127.0.0.1:11434", kServerBaseURL, u"127.0.0.1", true},
      {u"127.3.4.5:1", u"http://127.3.4.5:1/api", u"127.3.4.5", true},
      {u"localhost", u"http://localhost:11434/api", u"localhost", true},
      {u"LocalHost:8080", u"http://LocalHost:8080/api", u"LocalHost", true},
      {u"0.0.0.0", u"http://127.0.0.1:11434/api", u"127.0.0.1", true},
      {u"0.0.0.0:9000", u"http://127.0.0.1:9000/api", u"127.0.0.1", true},
      {u"http://0.0.0.0:11434", kServerBaseURL, u"127.0.0.1", true},
      {u"[::]", u"http://[::1]:11434/api", u"::1", true},
      {u"[::]:9000", u"http://[::1]:9000/api", u"::1", true},
      {u"[::1]:11434", u"http://[::1]:11434/api", u"::1", true},
      {u"[0:0:0:0:0:0:0:1]", u"http://[0:0:0:0:0:0:0:1]:11434/api", u"0:0:0:0:0:0:0:1", true},
      {u"[::ffff:127.0.0.1]", u"http://[::ffff:127.0.0.1]:11434/api", u"::ffff:127.0.0.1", true},
      {u"[fe80::1]:80", u"http://[fe80::1]:80/api", u"fe80::1", false},
      {u"[2001:db8::a:b]", u"http://[2001:db8::a:b]:11434/api", u"2001:db8::a:b", false},
      {u"[1:2:3:4:5:6:7::]", u"http://[1:2:3:4:5:6:7::]:11434/api", u"1:2:3:4:5:6:7::", false},
      {u"192.0.2.10", u"http://192.0.2.10:11434/api", u"192.0.2.10", false},
      {u"10.0.0.1:011434", u"http://10.0.0.1:011434/api", u"10.0.0.1", false},
      {u"my-host", u"http://my-host:11434/api", u"my-host", false},
      {u"localhost.example", u"http://localhost.example:11434/api", u"localhost.example", false},
      {u"models.example.org:8443", u"http://models.example.org:8443/api", u"models.example.org",
       false},
      {u"1.2.3.4.example", u"http://1.2.3.4.example:11434/api", u"1.2.3.4.example", false},
      // A URL without a port means its scheme's port, as everywhere else.
      {u"http://models.example.org", u"http://models.example.org/api", u"models.example.org",
       false},
      {u"http://127.0.0.1:11434/", kServerBaseURL, u"127.0.0.1", true},
      {u"HTTPS://models.example.org:8443/kalvor/", u"https://models.example.org:8443/kalvor/api",
       u"models.example.org", false},
      {u"https://[2001:db8::5]/a/b_c.d~e", u"https://[2001:db8::5]/a/b_c.d~e/api", u"2001:db8::5",
       false},
      // The server's own "/api" already on the address is the base, not a prefix before it.
      {u"http://host/api", u"http://host/api", u"host", false},
      {u"127.0.0.1:11434/api/", kServerBaseURL, u"127.0.0.1", true},
      {u"https://host/kalvor/api", u"https://host/kalvor/api", u"host", false},
      {u"http://host/apis", u"http://host/apis/api", u"host", false},
      {u"http://host/my-api", u"http://host/my-api/api", u"host", false},
      {u"http:8080", u"http://http:8080/api", u"http", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Value));
    const TServerAddress address = ParseServerAddress(c.Value, TServerAddressSource::Environment);
    EXPECT_FALSE(address.Failure) << Narrow(address.Failure.Text);
    EXPECT_EQ(address.BaseURL, c.BaseURL);
    EXPECT_EQ(address.Host, c.Host);
    EXPECT_EQ(address.IsLoopback, c.Loopback);
    EXPECT_EQ(address.Source, TServerAddressSource::Environment);
  }
}

TEST(ServerAddressTest, RefusedFormsQuoteTheValueAndSayWhy) {
  struct TCase {
    const char16_t* Value;
    const char16_t* Reason;
  } cases[] = {
      {u"127.0.0.1:0", u"port"},
      {u"127.0.0.1:65536", u"port"},
      {u"127.0.0.1:", u"port"},
      {u"127.0.0.1:+80", u"port"},
      {u"127.0.0.1:http", u"port"},
      {u"http:/host", u"\"http\" must be followed by \"://\", as in http://host:port."},
      {u"http//host", u"\"http\" must be followed by \"://\""},
      {u"HTTPS:host:443", u"\"https\" must be followed by \"://\""},
      {u"https//host/api", u"\"https\" must be followed by \"://\""},
      {u"ftp://host", u"only http:// and https://"},
      {u"://host", u"only http:// and https://"},
      {u"http://", u"host is missing"},
      {u":11434", u"host is missing"},
      {u"http://:80", u"host is missing"},
      {u"[]", u"not an IPv6 address"},
      {u"host name", u"space"},
      {u" 127.0.0.1", u"space"},
      {u"127.0.0.1\t", u"space"},
      {u"127.0.0.1\n", u"printable ASCII"},
      {u"h\u00F3st", u"printable ASCII"},
      {u"user:pw@host", u"user name or password"},
      {u"http://user@host", u"user name or password"},
      {u"http://host/?a=1", u"query or fragment"},
      {u"http://host#x", u"query or fragment"},
      {u"http://host\\x", u"backslash"},
      {u"::1", u"in brackets"},
      {u"fe80::1:11434", u"in brackets"},
      {u"[::1", u"closing bracket"},
      {u"[::1]x", u"only a port"},
      {u"[::1]:", u"port"},
      {u"[fe80::1%eth0]", u"not an IPv6 address"},
      {u"[1:2:3:4:5:6:7:8:9]", u"not an IPv6 address"},
      {u"[1:2:3:4:5:6:7:8::]", u"not an IPv6 address"},
      {u"[1::2::3]", u"not an IPv6 address"},
      {u"[:::]", u"not an IPv6 address"},
      {u"[1:]", u"not an IPv6 address"},
      {u"[12345::]", u"not an IPv6 address"},
      {u"[example.org]", u"not an IPv6 address"},
      {u"256.0.0.1", u"IPv4"},
      {u"127.1", u"IPv4"},
      {u"0127.0.0.1", u"IPv4"},
      {u"1.2.3.4.5", u"IPv4"},
      {u"0x7f.0.0.1", u"host name"},
      {u"0x7f000001", u"host name"},
      {u"host.123", u"host name"},
      {u"-host", u"host name"},
      {u"host-", u"host name"},
      {u"host..name", u"host name"},
      {u"host.", u"host name"},
      {u"ho_st", u"host name"},
      {u"http://host/a//b", u"empty, \".\" or \"..\""},
      {u"http://host/../x", u"empty, \".\" or \"..\""},
      {u"http://host/./x", u"empty, \".\" or \"..\""},
      {u"http://host/a%20b", u"only letters, digits"},
      {u"http://host/a:b", u"only letters, digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Value));
    for (const TServerAddressSource source :
         {TServerAddressSource::Environment, TServerAddressSource::Registry}) {
      const TServerAddress address = ParseServerAddress(c.Value, source);
      EXPECT_EQ(address.Failure.Kind, TFailureKind::BadAddress);
      EXPECT_EQ(address.BaseURL, u"");
      EXPECT_FALSE(address.IsLoopback);
      EXPECT_EQ(address.Source, source);
      const std::u16string expected = std::u16string(u"The model server address \"") + c.Value +
                                      u"\" set in " + ServerAddressSourceName(source) +
                                      u" cannot be used: ";
      EXPECT_EQ(address.Failure.Text.substr(0, expected.size()), expected)
          << Narrow(address.Failure.Text);
      EXPECT_NE(address.Failure.Text.find(c.Reason, expected.size()), std::u16string::npos)
          << Narrow(address.Failure.Text);
    }
  }
  EXPECT_EQ(ServerAddressSourceName(TServerAddressSource::Registry),
            u"the registry value HKEY_CURRENT_USER\\Software\\Kalvor\\Plugin\\Host");
}

TEST(ServerAddressTest, EnvironmentThenRegistryThenDefault) {
  using TOpt = std::optional<std::u16string>;
  struct TCase {
    const char* Name;
    TOpt Environment;
    TOpt Registry;
    TServerAddressSource Source;
    const char16_t* BaseURL;
  } cases[] = {
      {"nothing set", std::nullopt, std::nullopt, TServerAddressSource::Default, kServerBaseURL},
      {"both empty", u"", u"", TServerAddressSource::Default, kServerBaseURL},
      {"registry only", std::nullopt, u"10.0.0.2", TServerAddressSource::Registry,
       u"http://10.0.0.2:11434/api"},
      {"empty variable", u"", u"10.0.0.2", TServerAddressSource::Registry,
       u"http://10.0.0.2:11434/api"},
      {"variable first", u"10.0.0.1", u"10.0.0.2", TServerAddressSource::Environment,
       u"http://10.0.0.1:11434/api"},
      {"bad variable, good registry: no fallback", u"10.0.0.1:x", u"10.0.0.2",
       TServerAddressSource::Environment, u""},
      {"bad registry", std::nullopt, u"a b", TServerAddressSource::Registry, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TServerAddress address = ChooseServerAddress(c.Environment, c.Registry);
    EXPECT_EQ(address.Source, c.Source);
    EXPECT_EQ(address.BaseURL, c.BaseURL);
    EXPECT_EQ(address.Failure.Failed(), address.BaseURL.empty());
  }
  const TServerAddress builtIn = TServerAddress::Default();
  EXPECT_EQ(builtIn.BaseURL, kServerBaseURL);
  EXPECT_TRUE(builtIn.IsLoopback);
  EXPECT_FALSE(builtIn.Failure);
}

// The registry value as stored: only a text without NUL inside is an address; any other type or
// a text that a C string would cut fails, naming the value.
TEST(ServerAddressTest, RegistryValueOfAnotherFormFailsNamingIt) {
  using namespace std::string_literals;
  struct TCase {
    const char* Name;
    std::optional<TRegistryValue> Value;
    const char16_t* BaseURL; // empty: a failure
    const char16_t* Reason;  // in the failure's text
  } cases[] = {
      {"missing", std::nullopt, kServerBaseURL, nullptr},
      {"empty text", TRegistryValue{true, u"", u"REG_SZ"}, kServerBaseURL, nullptr},
      {"text", TRegistryValue{true, u"10.0.0.2", u"REG_SZ"}, u"http://10.0.0.2:11434/api", nullptr},
      {"REG_DWORD", TRegistryValue{false, u"", u"REG_DWORD"}, u"", u"is of type REG_DWORD"},
      {"REG_MULTI_SZ", TRegistryValue{false, u"", u"REG_MULTI_SZ"}, u"",
       u"is of type REG_MULTI_SZ"},
      {"REG_BINARY", TRegistryValue{false, u"", u"REG_BINARY"}, u"", u"is of type REG_BINARY"},
      {"text that begins with NUL", TRegistryValue{true, u"\0"s + u"10.0.0.2", u"REG_SZ"}, u"",
       u"holds a NUL character"},
      {"text cut by a NUL", TRegistryValue{true, u"10.0.0.2"s + u'\0' + u"junk", u"REG_SZ"}, u"",
       u"holds a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TServerAddress address = RegistryServerAddress(c.Value);
    EXPECT_EQ(address.BaseURL, c.BaseURL);
    EXPECT_EQ(address.Failure.Failed(), c.Reason != nullptr);
    if (c.Reason) {
      EXPECT_TRUE(address.Failure.Kind == TFailureKind::BadAddress);
      EXPECT_EQ(address.Source, TServerAddressSource::Registry);
      const std::u16string& text = address.Failure.Text;
      EXPECT_NE(text.find(u"Software\\Kalvor\\Plugin\\Host"), std::u16string::npos);
      EXPECT_NE(text.find(c.Reason), std::u16string::npos);
      EXPECT_EQ(text.find(u'\0'), std::u16string::npos);
    }
  }
}

TEST(ServerAddressTest, TheApiChoiceAndItsAddress) {
  struct TCase {
    std::optional<TRegistryValue> Value;
    bool Refused;
    TServerApiKind Kind;
    const char16_t* BaseURL; // of the default address under that choice
  } cases[] = {
      {std::nullopt, false, TServerApiKind::Kalvor, u"http://127.0.0.1:11434/api"},
      {TRegistryValue{true, u"", u"REG_SZ"}, false, TServerApiKind::Kalvor,
       u"http://127.0.0.1:11434/api"},
      {TRegistryValue{true, u"kalvor", u"REG_SZ"}, false, TServerApiKind::Kalvor,
       u"http://127.0.0.1:11434/api"},
      {TRegistryValue{true, u"OpenAI", u"REG_SZ"}, false, TServerApiKind::OpenAi,
       u"http://127.0.0.1:11434/v1"},
      {TRegistryValue{true, u"openai ", u"REG_SZ"}, true, TServerApiKind::Kalvor, u""},
      {TRegistryValue{true, std::u16string(u"openai\0x", 8), u"REG_SZ"}, true,
       TServerApiKind::Kalvor, u""},
      {TRegistryValue{false, u"", u"REG_DWORD"}, true, TServerApiKind::Kalvor, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value ? Utf16ToUtf8(c.Value->Text) : "missing");
    const TApiChoice choice = RegistryApiChoice(c.Value);
    EXPECT_EQ(choice.Failure.Failed(), c.Refused);
    EXPECT_EQ(choice.Kind, c.Kind);
    TServerAddress address = TServerAddress::Default();
    ApplyApiChoice(choice, address);
    EXPECT_EQ(address.BaseURL, c.BaseURL);
    EXPECT_EQ(address.Failure.Failed(), c.Refused);
    if (c.Refused) {
      EXPECT_NE(address.Failure.Text.find(u"Plugin\\Api"), std::u16string::npos)
          << Utf16ToUtf8(address.Failure.Text);
    }
  }
}

TEST(ServerAddressTest, ReaderTakesTheProcessEnvironment) {
  test::SetTestEnvironment("KALVOR_HOST", "[::1]:7");
  TServerAddress address = ReadServerAddress();
  EXPECT_EQ(address.Source, TServerAddressSource::Environment);
  EXPECT_EQ(address.BaseURL, u"http://[::1]:7/api");

  test::SetTestEnvironment("KALVOR_HOST", "http://a b");
  address = ReadServerAddress();
  EXPECT_EQ(address.Failure.Kind, TFailureKind::BadAddress);
  EXPECT_NE(address.Failure.Text.find(u"\"http://a b\" set in KALVOR_HOST"), std::u16string::npos);

  // Without the variable the registry decides, which the Windows tests of the library cover.
  test::SetTestEnvironment("KALVOR_HOST", nullptr);
  EXPECT_NE(ReadServerAddress().Source, TServerAddressSource::Environment);
}

TEST(ServerAddressTest, AFailureNamesTheServerOnce) {
  const struct {
    const char16_t* Text;
    const char16_t* BaseURL;
    const char16_t* Named;
  } cases[] = {
      {u"404 Not Found", u"http://h:1/api", u"404 Not Found (the server at http://h:1/api)"},
      {u"model \"x\" not found", u"https://h/api",
       u"model \"x\" not found (the server at https://h/api)"},
      // Already named, as in the words of a connection that failed: not twice.
      {u"No server answers at http://h:1/api/tags: refused", u"http://h:1/api",
       u"No server answers at http://h:1/api/tags: refused"},
      // An address that cannot be used has no base to name; no failure, nothing to add to.
      {u"The model server address \"x:y\" cannot be used", u"",
       u"The model server address \"x:y\" cannot be used"},
      {u"", u"http://h:1/api", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Text));
    EXPECT_EQ(NamingServer(c.Text, c.BaseURL), c.Named);
  }
}

} // namespace
} // namespace kalvor
