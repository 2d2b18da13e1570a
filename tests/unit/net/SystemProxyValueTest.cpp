// The system proxy from the registry's two values: the ProxyServer forms Windows writes (one
// server, a list per scheme whose http entry counts, an escaped ";"), the others refused with a
// reason, and ProxyEnable/missing values meaning no proxy.
#include "net/SystemProxy.h"

#include "HTTPTestSupport.h"

namespace kalvor::test {
namespace {

TEST(SystemProxyValueTest, ProxyServerValueTable) {
  struct TCase {
    std::u16string_view Value;
    std::u16string_view Address;
    int32_t Port;
  };
  static const TCase cases[] = {
      {u"http=a:1;https=b:2", u"a", 1},
      {u"https=b:2;http=a:1", u"a", 1},
      {u"ftp=f:21;http=a:1;https=b:2", u"a", 1},
      {u"a:8080", u"a", 8080},
      {u"a", u"a", 80}, // without a port, HTTP's own, as Windows uses it
      {u"a:65535", u"a", 65535},
      {u"", u"", 0},
      {u"   ", u"", 0},
      {u"http=", u"", 0},
      {u"http=a:1", u"a", 1},
      {u"http=a", u"a", 80},
      {u"HTTP=a:1", u"a", 1}, // the scheme is read without regard to case
      {u"https=b:2", u"", 0}, // a list without an http entry names no proxy for HTTP
      {u"socks=s:1080", u"", 0},
      {u"http=a:1;", u"a", 1},
      {u"proxy.example.org:3128", u"proxy.example.org", 3128},
      {u"http://proxy.example.org:3128", u"proxy.example.org", 3128},
      {u"http://proxy.example.org:3128/", u"proxy.example.org", 3128},
      {u"HTTP://proxy:3128", u"proxy", 3128},
      {u"proxy:3128 ", u"proxy", 3128},
      {u" proxy:3128\t", u"proxy", 3128},
      {u"[::1]:3128", u"[::1]", 3128},
      {u"[::1]", u"[::1]", 80},
      {u"http=[fe80::1]:8080;https=[fe80::1]:8443", u"[fe80::1]", 8080},
      {u"http = a:1 ; https = b:2", u"a", 1},
      {u"https=b:2;http=http://a:1", u"a", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Ascii(c.Value));
    const TSystemProxy proxy = ParseProxyServerValue(c.Value);
    EXPECT_FALSE(proxy.Failure) << Ascii(proxy.Failure.Text);
    EXPECT_EQ(proxy.Address, c.Address);
    EXPECT_EQ(proxy.Port, c.Port);
  }
}

// Forms Windows does not write are refused with a text that quotes them (a password masked),
// never taken for no proxy or for another one.
TEST(SystemProxyValueTest, OtherFormsAreRefusedQuotingTheValue) {
  struct TCase {
    std::u16string_view Value;
    std::u16string_view Quoted;
    std::u16string_view Why;
  };
  static const TCase cases[] = {
      {u"a:x", u"a:***", u"port"},
      {u"a:", u"a:", u"port"},
      {u"a:0", u"a:0", u"port"},
      {u"a:-1", u"a:***", u"port"},
      {u"a:+8", u"a:***", u"port"},
      {u"a:65536", u"a:65536", u"port"},
      {u"a:1:2", u"a:***", u"not an address"},
      {u"a: 80", u"a:***", u"no spaces"},
      {u"::1", u":***", u"not an address"},
      {u"u:pw@host:3128", u"u:***@host:3128", u"no user name or password"},
      {u"http=u:s3cret@host:3128", u"http=u:***@host:3128", u"no user name or password"},
      {u"socks5://host:1080", u"socks5://host:1080", u"only an HTTP proxy"},
      {u"http://host:1/path", u"http://host:1/path", u"nothing but the host and the port"},
      {u"http=a:1;b:2", u"http=a:***", u"scheme=host:port"},
      {u"http=;a:1", u"http=;a:1", u"scheme=host:port"},
      {u"http=a:x;https=b:2", u"http=a:***", u"port"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Ascii(c.Value));
    const TSystemProxy proxy = ParseProxyServerValue(c.Value);
    EXPECT_EQ(proxy.Failure.Kind, TFailureKind::BadAddress);
    EXPECT_EQ(proxy.Address, u"");
    const std::u16string& text = proxy.Failure.Text;
    EXPECT_NE(text.find(u"\"" + std::u16string(c.Quoted)), std::u16string::npos) << Ascii(text);
    EXPECT_NE(text.find(c.Why), std::u16string::npos) << Ascii(text);
    EXPECT_EQ(text.find(u"s3cret"), std::u16string::npos) << Ascii(text);
  }
}

TEST(SystemProxyValueTest, EnableAndMissingValuesTable) {
  struct TCase {
    const char* Name;
    std::optional<uint32_t> Enable;
    std::optional<std::u16string> Server;
    std::u16string_view Address;
    int32_t Port;
  };
  const TCase cases[] = {
      {"enabled", 1u, u"a:8080", u"a", 8080},
      {"any non-zero value enables", 7u, u"a:8080", u"a", 8080},
      {"disabled", 0u, u"a:8080", u"", 0},
      {"enable value missing", std::nullopt, u"a:8080", u"", 0},
      {"server value missing", 1u, std::nullopt, u"", 0},
      {"both missing", std::nullopt, std::nullopt, u"", 0},
      {"enabled, unusable port", 1u, u"a:x", u"", 0},
      {"enabled, no server", 1u, u"", u"", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSystemProxy proxy = SystemProxyFromValues(c.Enable, c.Server);
    EXPECT_EQ(proxy.Address, c.Address);
    EXPECT_EQ(proxy.Port, c.Port);
  }
}

} // namespace
} // namespace kalvor::test
