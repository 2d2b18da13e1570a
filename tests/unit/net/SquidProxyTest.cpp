// The fallback against a real proxy (squid on loopback): through it without credentials, with
// accepted credentials, and directly when it refuses them or cannot be reached. The origin
// echoes the Via header squid adds, which tells a proxied request from a direct one.
#include "HTTPFixture.h"
#include "HTTPTestSupport.h"
#include "TestEnvironment.h"

namespace kalvor::test {
namespace {

// Every test here starts with proxy variables in the environment that contradict the settings, so
// only a proxy taken from Settings() can give the expected answers.
class SquidProxyTest : public THTTPTest {
protected:
  void SetUp() override {
    THTTPTest::SetUp();
    SetMisleadingProxyEnvironment();
  }

  // Sets all five values at once, so a table row inherits nothing from the row before it. An empty
  // user and password stand for a proxy without credentials.
  static void UseProxy(int APort, std::u16string_view AUser, std::u16string_view APassword) {
    Settings().ProxyMode = 1;
    Settings().ProxyAddress = u"127.0.0.1";
    Settings().ProxyPort = APort;
    Settings().ProxyUser = AUser;
    Settings().ProxyPassword = APassword;
  }
};

constexpr const char* kBody = R"({"name":"llama3.2"})";
// Ends inside the value, after "squid/", so the check does not depend on the squid version.
// kDirect holds the closing quote too and matches only an empty Via.
constexpr const char* kViaSquid = R"("via": "1.1 kalvor-http-test (squid/)";
constexpr const char* kDirect = R"("via": "")";

TEST_F(SquidProxyTest, FallbackTable) {
  struct TCase {
    const char* Name;
    int Port;
    std::u16string_view User, Password;
    bool Proxied;
    const char* LastErrorPart; // left by a failed earlier attempt; empty: no failure
  };
  static const TCase cases[] = {
      {"open proxy, no credentials", kOpenProxyPort, u"", u"", true, ""},
      {"open proxy, credentials it does not ask for", kOpenProxyPort, kProxyUser, kProxyPassword,
       true, ""},
      {"accepted credentials", kAuthProxyPort, kProxyUser, kProxyPassword, true, ""},
      {"refused password: direct", kAuthProxyPort, kProxyUser, u"wrong-secret", false, "407"},
      {"unknown user: direct", kAuthProxyPort, u"nobody", kProxyPassword, false, "407"},
      {"no credentials for an authenticating proxy: direct", kAuthProxyPort, u"", u"", false,
       "407"},
      {"proxy unreachable: direct", 1, kProxyUser, kProxyPassword, false, "127.0.0.1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    UseProxy(c.Port, c.User, c.Password);
    // Without this the 407 left by the "refused password" row would let the "unknown user" row
    // pass on an error that is not its own.
    Settings().HTTPLastError.clear();
    TCallbackLog log;
    // Success is expected in all rows, also behind a refusing or unreachable proxy, because the
    // direct attempt comes last. Only the Via check below tells which way the request went.
    EXPECT_TRUE(Succeeded(
        PostWithProxyFallback(U16(OriginAddress("/echo")), kBody, log.Proc(), log.Options())));
    // The echo carries the request body as a JSON string, hence the escaped quotes. Finding it
    // whole shows that a failed earlier attempt did not cost the next one its body.
    EXPECT_NE(log.Answer.find(R"("body": "{\"name\":\"llama3.2\"}")"), std::string::npos)
        << log.Answer;
    EXPECT_NE(log.Answer.find(c.Proxied ? kViaSquid : kDirect), std::string::npos) << log.Answer;
    const std::string lastError = Ascii(Settings().HTTPLastError);
    if (*c.LastErrorPart) {
      EXPECT_NE(lastError.find(c.LastErrorPart), std::string::npos) << lastError;
    } else {
      EXPECT_EQ(lastError, "");
    }
    // Neither the row's password nor the accepted one may show up in the error. Empty ones are
    // skipped because find() of an empty string returns 0, never npos.
    for (std::u16string_view secret : {c.Password, kProxyPassword}) {
      if (!secret.empty()) {
        EXPECT_EQ(Settings().HTTPLastError.find(secret), std::u16string::npos);
      }
    }
  }
}

TEST_F(SquidProxyTest, EachConfigurationOnItsOwn) {
  struct TCase {
    const char* Name;
    // Selects the one configuration that is applied before Post, so no fallback can hide a refusal
    // as it does in the table above.
    void (THTTPWrapper::*Configure)();
    int Port;
    std::u16string_view Password;
    bool Result;
    const char* Answer; // part of the answer
  };
  // The "no proxy" row keeps a working proxy and its password in the settings; the direct answer
  // shows that HTTPNoProxy does not use them.
  static const TCase cases[] = {
      {"basic, accepted", &THTTPWrapper::HTTPBasicAuthProxy, kAuthProxyPort, kProxyPassword, true,
       kViaSquid},
      {"advanced, accepted", &THTTPWrapper::HTTPAdvancedAuthProxy, kAuthProxyPort, kProxyPassword,
       true, kViaSquid},
      {"basic, refused", &THTTPWrapper::HTTPBasicAuthProxy, kAuthProxyPort, u"wrong", false, ""},
      {"advanced, refused", &THTTPWrapper::HTTPAdvancedAuthProxy, kAuthProxyPort, u"wrong", false,
       ""},
      {"no proxy", &THTTPWrapper::HTTPNoProxy, kAuthProxyPort, kProxyPassword, true, kDirect},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    UseProxy(c.Port, kProxyUser, c.Password);
    Settings().HTTPLastError.clear();
    TCallbackLog log;
    THTTPWrapper wrapper(log.Proc(), log.Options());
    (wrapper.*c.Configure)();
    EXPECT_EQ(Succeeded(wrapper.Post(U16(OriginAddress("/echo")), kBody)), c.Result);
    if (c.Result) {
      EXPECT_NE(log.Answer.find(c.Answer), std::string::npos) << log.Answer;
      EXPECT_EQ(Settings().HTTPLastError, u"");
    } else {
      // The whole status line is compared, not just "407". The answer is not checked for refused
      // rows, so their Answer is empty.
      EXPECT_EQ(Ascii(Settings().HTTPLastError), "HTTP/1.1 407 Proxy Authentication Required");
    }
  }
}

} // namespace
} // namespace kalvor::test
