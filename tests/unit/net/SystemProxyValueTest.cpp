// The system proxy from the registry's two values: the ProxyServer rule (http entry, escaped
// ";", port after the first ":"), and ProxyEnable/missing values meaning no proxy.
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
      {u"a", u"a", 0},
      {u"a:x", u"", 0},
      {u"a:", u"", 0},
      {u"a:1:2", u"", 0},
      {u"a:-1", u"a", -1},
      {u"a:+8", u"a", 8},
      {u"a:2147483647", u"a", 2147483647},
      {u"a:2147483648", u"", 0},
      {u"a: 80", u"", 0},
      {u"", u"", 0},
      {u"http=", u"", 0},
      {u"http=a:1", u"a", 1},
      {u"http=a", u"a", 0},
      {u"HTTP=a:1", u"HTTP=a", 1},                      // the entry name is matched with its case
      {u"http=a\\\\\\;b:3;https=c:4", u"a\\\\\\;b", 3}, // three backslashes escape the ";"
      {u"http=a\\\\;b:3", u"a\\\\", 0},                 // two do not
      {u"http=a\\\\\\;b", u"a\\\\\\;b", 0},
      {u"http=a:1;", u"a", 1},
      {u"http=;a:1", u"", 0},
      {u"proxy.example.org:3128", u"proxy.example.org", 3128},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Ascii(c.Value));
    const TSystemProxy proxy = ParseProxyServerValue(c.Value);
    EXPECT_EQ(proxy.Address, c.Address);
    EXPECT_EQ(proxy.Port, c.Port);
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
