// Outside Windows there is no per-user system proxy: ProxyMode 2 means no proxy.
#include "HTTPFixture.h"
#include "HTTPTestSupport.h"

namespace kalvor::test {
namespace {

class SystemProxyTest : public THTTPTest {};

TEST_F(SystemProxyTest, ModeTwoFindsNoProxyHere) {
  Settings().ProxyMode = 2;
  // A usable proxy is set on purpose: if mode 2 left it in place, the request would pass through
  // squid and the Via check would fail.
  Settings().ProxyAddress = u"127.0.0.1";
  Settings().ProxyPort = kOpenProxyPort;
  Settings().ProxyUser = u"user";
  Settings().ProxyPassword = u"secret";
  TCallbackLog log;
  EXPECT_TRUE(Succeeded(
      PostWithProxyFallback(U16(OriginAddress("/echo")), "{}", log.Proc(), log.Options())));
  // The stored settings themselves are emptied, credentials included, not just ignored for this
  // transfer.
  EXPECT_EQ(Settings().ProxyAddress, u"");
  EXPECT_EQ(Settings().ProxyPort, 0);
  EXPECT_EQ(Settings().ProxyUser, u"");
  EXPECT_EQ(Settings().ProxyPassword, u"");
  EXPECT_NE(log.Answer.find(R"("via": "")"), std::string::npos) << log.Answer;
}

} // namespace
} // namespace kalvor::test
