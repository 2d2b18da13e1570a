// TLS: a server whose certificate no trusted authority signed is refused, directly, for an
// address in capitals, and through a proxy's tunnel; nothing of its answer is delivered.
#include "HTTPFixture.h"
#include "HTTPTestSupport.h"

#include <sstream>

namespace kalvor::test {
namespace {

class TLSTest : public THTTPTest {};

TEST_F(TLSTest, SelfSignedServerIsRefused) {
  const std::string hostPort = "127.0.0.1:" + std::to_string(kTLSPort);
  struct TCase {
    const char* Name;
    std::string URL;
    int ProxyPort; // 0: direct
  };
  const TCase cases[] = {
      {"direct", "https://" + hostPort + "/echo", 0},
      {"scheme in capitals", "HTTPS://" + hostPort + "/echo", 0},
      {"through a proxy's tunnel", "https://" + hostPort + "/echo", kOpenProxyPort},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Settings().ProxyMode = 1;
    Settings().ProxyAddress = u"127.0.0.1";
    Settings().ProxyPort = c.ProxyPort;
    Settings().HTTPLastError.clear();
    TCallbackLog log;
    THTTPWrapper wrapper(log.Proc(), log.Options());
    if (c.ProxyPort)
      wrapper.HTTPBasicAuthProxy();
    else
      wrapper.HTTPNoProxy();
    EXPECT_EQ(wrapper.Post(U16(c.URL), "{}").Kind, TFailureKind::TLS);
    EXPECT_EQ(log.Answer, "");
    EXPECT_EQ(log.Count(kHTTPMsgHeaders), 0u);
    EXPECT_FALSE(Settings().HTTPLastError.empty());
    std::cout << "  " << c.Name << ": " << Ascii(Settings().HTTPLastError) << "\n";
  }
}

TEST_F(TLSTest, GetOfASelfSignedServerFailsIntoHTTPLastError) {
  std::ostringstream out;
  THTTPWrapper wrapper(nullptr);
  wrapper.Get(U16("https://127.0.0.1:" + std::to_string(kTLSPort) + "/echo"), out);
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(Settings().HTTPLastError.empty());
}

} // namespace
} // namespace kalvor::test
