// The proxy configurations against the scripted server acting as the proxy, which records the
// exact requests: pre-emptive basic credentials, credentials only after a challenge (in the
// scheme the proxy asks for), the fallback order, and no password in any message.
#include "HTTPTestSupport.h"
#include "TestEnvironment.h"
#include "support/TestServer.h"

#include <stdexcept>

namespace kalvor::test {
namespace {

constexpr const char* kPullBody = R"({"name":"llama3.2"})";
constexpr std::u16string_view kUser = u"kalvor-user";
// The colon is deliberate test data: Basic credentials are split at the first colon, so one inside
// the password must survive.
constexpr std::u16string_view kPassword = u"pa:ss w@rd";
// The header value expected for the two constants above. The Basic scheme joins user and password
// with a colon and encodes them in Base64, so a change to either needs a new value here.
constexpr const char* kBasicCredentials = "Basic a2Fsdm9yLXVzZXI6cGE6c3Mgd0ByZA==";
// Only a proxy can reach this host: the name cannot resolve.
constexpr std::u16string_view kProxiedOnlyURL = u"http://kalvor-origin.invalid/api/pull";

class ScriptedProxyTest : public THTTPTest {
protected:
  TTestServer Server;

  // The base class resets the module settings, so it must run before UseProxy or the proxy would
  // be lost again.
  void SetUp() override {
    THTTPTest::SetUp();
    SetMisleadingProxyEnvironment();
    Server.Reset();
    UseProxy(kUser, kPassword);
  }

  // Points the module settings at the test server, splitting "host:8080" at the first colon into
  // name and port. ADead keeps the host but takes port 1, where the test server does not listen.
  // The mode must not be 0, since the next wrapper would then clear these values.
  void UseProxy(std::u16string_view AUser, std::u16string_view APassword, bool ADead = false) {
    const std::string& hostPort = Server.HostPort();
    Settings().ProxyMode = 1; // as set here
    Settings().ProxyAddress = U16(hostPort.substr(0, hostPort.find(':')));
    Settings().ProxyPort = ADead ? 1 : std::stoi(hostPort.substr(hostPort.find(':') + 1));
    Settings().ProxyUser = AUser;
    Settings().ProxyPassword = APassword;
  }

  // Names the test server itself, so the same script and the same record serve requests that come
  // through the proxy and those that come directly.
  std::u16string DirectURL() const { return U16("http://" + Server.HostPort() + "/api/pull"); }

  // A missing header reads as an empty string, which lets the tables write "" for "not sent". The
  // name is looked up as given, and the callers use lower case.
  static std::string Header(const TRecordedRequest& ARequest, const std::string& AName) {
    const auto found = ARequest.Headers.find(AName);
    return found == ARequest.Headers.end() ? "" : found->second;
  }
};

// Builds ACount refusals joined by commas but without the outer brackets, so callers can append
// further steps: Challenge(2) gives two objects with one comma between them. AScheme lands inside
// a JSON string, so its quotes must arrive already escaped.
std::string Challenge(int ACount, const char* AScheme = "Basic realm=\\\"kalvor\\\"") {
  std::string steps;
  for (int i = 0; i < ACount; ++i)
    steps += std::string(i ? "," : "") + R"({"path": "/api/pull", "status": 407, "headers":
             {"Proxy-Authenticate": ")" +
             AScheme + R"("}, "body": "denied"})";
  return steps;
}

TEST_F(ScriptedProxyTest, BasicSendsTheCredentialsWithTheFirstRequest) {
  Server.Script(R"([{"path": "/api/pull", "body": "through"}])");
  THTTPWrapper wrapper(nullptr);
  wrapper.HTTPBasicAuthProxy();
  // The host cannot resolve, so success proves that the request went through the proxy.
  EXPECT_TRUE(Succeeded(wrapper.Post(std::u16string(kProxiedOnlyURL), kPullBody)));
  const auto requests = Server.Requests();
  // A single recorded request means the credentials were not held back for a challenge.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(Header(requests[0], "proxy-authorization"), kBasicCredentials);
  EXPECT_EQ(Header(requests[0], "pragma"), "no-cache");
  EXPECT_EQ(Header(requests[0], "host"), "kalvor-origin.invalid");
  EXPECT_EQ(requests[0].Body, kPullBody);
}

TEST_F(ScriptedProxyTest, BasicWithoutBothCredentialsSendsNone) {
  struct TCase {
    std::u16string_view User, Password;
  };
  // One half of the pair is not enough: a user without a password, or the reverse, counts as no
  // credentials.
  static const TCase cases[] = {{u"", u""}, {kUser, u""}, {u"", kPassword}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(Ascii(std::u16string(c.User) + u"/" + std::u16string(c.Password)));
    Server.Reset();
    Server.Script(R"([{"path": "/api/pull", "body": "through"}])");
    UseProxy(c.User, c.Password);
    THTTPWrapper wrapper(nullptr);
    wrapper.HTTPBasicAuthProxy();
    EXPECT_TRUE(Succeeded(wrapper.Post(std::u16string(kProxiedOnlyURL), kPullBody)));
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Header(requests[0], "proxy-authorization"), "");
    // The header that comes with the proxy configuration is still there, so leaving out the
    // credentials does not leave out the rest.
    EXPECT_EQ(Header(requests[0], "pragma"), "no-cache");
  }
}

TEST_F(ScriptedProxyTest, AdvancedAnswersTheSchemeTheProxyChallengesWith) {
  struct TCase {
    const char* Challenge;
    const char* AnswerPrefix;
    bool NeedsSystemDigest; // through SSPI on Windows, which Wine does not offer
  };
  static const TCase cases[] = {
      {"Basic realm=\\\"kalvor\\\"", kBasicCredentials, false},
      {"Digest realm=\\\"kalvor\\\", nonce=\\\"4f2a\\\", qop=\\\"auth\\\"",
       "Digest username=\"kalvor-user\"", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Challenge);
    // Skips this row only; GTEST_SKIP would end the whole test and lose the rows after it.
    if (c.NeedsSystemDigest && RunningUnderWine())
      continue;
    Server.Reset();
    Server.Script("[" + Challenge(1, c.Challenge) +
                  R"(, {"path": "/api/pull", "body": "through"}])");
    TCallbackLog log;
    THTTPWrapper wrapper(log.Proc(), log.Options());
    wrapper.HTTPAdvancedAuthProxy();
    EXPECT_TRUE(Succeeded(wrapper.Post(std::u16string(kProxiedOnlyURL), kPullBody)));
    // The refusal's body "denied" must not be part of the answer.
    EXPECT_EQ(log.Answer, "through");
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Header(requests[0], "proxy-authorization"), "");
    // rfind with position 0 tests for a prefix. A Digest answer goes on with values computed for
    // the request, so only its start can be fixed; for Basic the prefix is the complete expected
    // value.
    EXPECT_EQ(Header(requests[1], "proxy-authorization").rfind(c.AnswerPrefix, 0), 0u)
        << Header(requests[1], "proxy-authorization");
    for (const auto& request : requests) {
      EXPECT_EQ(Header(request, "pragma"), "no-cache");
      // The body has to go out again with the repeated request, not only with the refused one.
      EXPECT_EQ(request.Body, kPullBody);
    }
  }
}

TEST_F(ScriptedProxyTest, FallbackOrderTable) {
  struct TCase {
    const char* Name;
    std::u16string_view User, Password;
    bool DeadProxy;
    std::string Script;
    bool Result;
    std::vector<std::string> Credentials; // the proxy-authorization of each request in turn
  };
  const std::string ok = R"({"path": "/api/pull", "body": "ok"})";
  const std::string failure = R"({"path": "/api/pull", "status": 500, "body": "boom"})";
  // Credentials lists what the server sees, not the attempts. With Challenge(3) the first attempt
  // takes two requests, bare and then with credentials, basic takes the third and the direct one
  // the fourth. A dead proxy's attempts never reach the server, so that row records the direct
  // request alone. Without a full pair the challenge cannot be answered, and the second request
  // already belongs to the next attempt.
  const TCase cases[] = {
      {"challenge answered",
       kUser,
       kPassword,
       false,
       Challenge(1) + "," + ok,
       true,
       {"", kBasicCredentials}},
      {"credentials refused: basic, then direct",
       kUser,
       kPassword,
       false,
       Challenge(3) + "," + ok,
       true,
       {"", kBasicCredentials, kBasicCredentials, ""}},
      {"no user: basic without credentials, then direct",
       u"",
       kPassword,
       false,
       Challenge(1) + "," + ok,
       true,
       {"", ""}},
      {"no password: basic without credentials, then direct",
       kUser,
       u"",
       false,
       Challenge(1) + "," + ok,
       true,
       {"", ""}},
      {"proxy needs no credentials", u"", u"", false, ok, true, {""}},
      {"proxy unreachable: direct", kUser, kPassword, true, ok, true, {""}},
      {"every attempt fails",
       kUser,
       kPassword,
       false,
       Challenge(3) + "," + failure,
       false,
       {"", kBasicCredentials, kBasicCredentials, ""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset();
    Server.Script("[" + c.Script + "]");
    UseProxy(c.User, c.Password, c.DeadProxy);
    Settings().HTTPLastError.clear();
    TCallbackLog log;
    // The address must be reachable without a proxy too, because the last attempt goes direct.
    EXPECT_EQ(Succeeded(PostWithProxyFallback(DirectURL(), kPullBody, log.Proc(), log.Options())),
              c.Result);
    const auto requests = Server.Requests();
    // Must stop the test on a mismatch, as the loop indexes Credentials by request.
    ASSERT_EQ(requests.size(), c.Credentials.size());
    for (size_t i = 0; i < requests.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Header(requests[i], "proxy-authorization"), c.Credentials[i]);
      // Set by the first proxy configuration and kept by the later ones, direct included.
      EXPECT_EQ(Header(requests[i], "pragma"), "no-cache");
    }
    if (c.Result) {
      EXPECT_EQ(log.Answer, "ok");
    } else {
      // The text is that of the last attempt, the direct one, and not of the 407 answers before
      // it.
      EXPECT_EQ(Ascii(Settings().HTTPLastError), "HTTP/1.1 500 Internal Server Error");
    }
    EXPECT_EQ(log.Count(kHTTPMsgDestroy), 1u); // one wrapper for all attempts
  }
}

TEST_F(ScriptedProxyTest, NoMessageShowsTheProxyPassword) {
  Server.Script(R"([{"path": "/api/pull", "body": "ok"}])");
  TCallbackLog log;
  // An exception from the callback makes Post fail, and its text becomes the error message. This
  // one carries the password on purpose, which must come out as "***" with the words around it
  // intact.
  log.OnMessage = [](THTTPClient&, uint32_t AMsg, int32_t) {
    if (AMsg == kHTTPMsgHeaders)
      throw std::runtime_error("refused pa:ss w@rd here");
  };
  THTTPWrapper wrapper(log.Proc(), log.Options());
  wrapper.HTTPBasicAuthProxy();
  EXPECT_FALSE(Succeeded(wrapper.Post(std::u16string(kProxiedOnlyURL), kPullBody)));
  EXPECT_EQ(Settings().HTTPLastError, u"refused *** here");
}

TEST_F(ScriptedProxyTest, AProxyGivenAsAValueLeavesTheModuleSettingsAlone) {
  // The module names no proxy; the one given per wrapper is tried in the same order.
  Settings() = THTTPProxySettings{};
  // A marker that has to survive every row, the failing one included: with a proxy given by value,
  // the failure is reported in the returned TFailure alone.
  Settings().HTTPLastError = u"earlier";
  const std::string& hostPort = Server.HostPort();
  const TProxyAddress proxy{U16(hostPort.substr(0, hostPort.find(':'))),
                            std::stoi(hostPort.substr(hostPort.find(':') + 1)),
                            std::u16string(kUser), std::u16string(kPassword)};
  const std::string ok = R"({"path": "/api/pull", "body": "ok"})";
  const std::string failure = R"({"path": "/api/pull", "status": 500, "body": "no"})";
  struct TCase {
    const char* Name;
    std::string Script;
    bool Result;
    std::vector<std::string> Credentials;
  } cases[] = {
      {"challenge answered", Challenge(1) + "," + ok, true, {"", kBasicCredentials}},
      {"every attempt fails",
       Challenge(3) + "," + failure,
       false,
       {"", kBasicCredentials, kBasicCredentials, ""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset();
    Server.Script("[" + c.Script + "]");
    TCallbackLog log;
    THTTPTransferOptions options = log.Options();
    // Added to the log's own options, so the receiver that fills the log stays in place.
    options.Proxy = proxy;
    const TFailure result = PostWithProxyFallback(DirectURL(), kPullBody, log.Proc(), options);
    EXPECT_EQ(Succeeded(result), c.Result);
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), c.Credentials.size());
    for (size_t i = 0; i < requests.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Header(requests[i], "proxy-authorization"), c.Credentials[i]);
    }
    if (!c.Result) {
      EXPECT_EQ(Ascii(result.Text), "HTTP/1.1 500 Internal Server Error");
    }
    // Checked after each row, since a fallback that switched configurations through the module
    // settings would leave its traces here.
    EXPECT_EQ(Settings().ProxyMode, 0);
    EXPECT_EQ(Settings().ProxyAddress, u"");
    EXPECT_EQ(Settings().ProxyUser, u"");
    EXPECT_EQ(Settings().ProxyPassword, u"");
    EXPECT_EQ(Settings().HTTPLastError, u"earlier");
  }
}

} // namespace
} // namespace kalvor::test
