// A server, gateway or proxy that quotes the secret it was sent: the key or the proxy password
// never reaches an error text, not even the piece of it left where a long text is cut.
#include "../../unit/net/TestEnvironment.h"
#include "ReplySteps.h"
#include "support/EngineFixture.h"
#include "support/EnginePeer.h"

#include <string>

namespace kalvor::test {
namespace {

// As long as the keys that showed: 103 characters.
const std::string kLongKey = "sk-proj-" + std::string(40, 'Q') +
                             "0123456789abcdefghijklmnopqrstuvwxyz" + "ABCDEFGHIJKLMNOPQRS";

// The first run of eight characters of ASecret that stands in AText, or "" when none does.
std::string ShownPiece(const std::u16string& AText, const std::string& ASecret) {
  const std::string text = Narrow(AText);
  for (size_t i = 0; i + 8 <= ASecret.size(); ++i)
    if (text.find(ASecret.substr(i, 8)) != std::string::npos)
      return ASecret.substr(i, 8);
  return "";
}

class SecretsInErrorsTest : public EngineFixture {};

TEST_F(SecretsInErrorsTest, TheKeyNeverShowsNotEvenCutOff) {
  ASSERT_EQ(kLongKey.size(), 103u);
  const std::string padding(1900, 'e');
  struct TCase {
    const char* Name;
    std::string Step;
  } cases[] = {
      {"a JSON error of 1,900 characters, then the key",
       ReplyStep("/api/generate", 500, R"({"error":")" + padding + kLongKey + R"("})")},
      {"the key straddling the cut of a long error",
       ReplyStep("/api/generate", 500,
                 R"({"error":")" + std::string(1950, 'e') + kLongKey + kLongKey + R"("})")},
      {"an unreadable answer quoted raw",
       ReplyStep("/api/generate", 200, "<html>" + padding + kLongKey + "</html>")},
      {"an unreadable error answer quoted raw",
       ReplyStep("/api/generate", 502, "<html>" + padding + kLongKey + "</html>")},
      {"a 401 reason phrase",
       ReplyStep("/api/generate", 401, "", ",\"reason\":\"refused " + padding + kLongKey + "\"")},
      {"a 403 reason phrase holding the key whole",
       ReplyStep("/api/generate", 403, "", ",\"reason\":\"refused " + kLongKey + "\"")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset();
    TKalvorEngineSettings settings = ServerSettings(u"kalvor-absent");
    settings.ApiKey = kLongKey;
    StartEngine(settings);
    Server.Script(Steps(c.Step));
    std::u16string out;
    EXPECT_FALSE(Engine->GenerateText(u"Hi", u"", out));
    const std::u16string error = Engine->GetLastEngineError();
    EXPECT_NE(error, u"");
    EXPECT_EQ(ShownPiece(error, kLongKey), "") << Narrow(error);
  }
}

// The proxy the user set stands between the library and a server elsewhere; the test server
// plays both. A proxy that echoes the password in its reason phrase, on the listing and on a
// generation, is shown without it.
TEST_F(SecretsInErrorsTest, TheProxyPasswordNeverShows) {
  const std::string password = "pr0xy-s3cret-w0rd";
  const std::string port = Server.HostPort().substr(Server.HostPort().find(':') + 1);
  SetTestEnvironment("KALVOR_PROXY", ("http://me:" + password + "@127.0.0.1:" + port).c_str());
  struct TCase {
    const char* Name;
    std::string Path;
    std::string Reason;
  } cases[] = {
      {"listing", "/api/tags", "Proxy Authentication Required for me:" + password},
      {"generation", "/api/generate", "Proxy Authentication Required for me:" + password},
      {"listing, cut", "/api/tags", std::string(1990, 'r') + password},
      {"generation, cut", "/api/generate", std::string(1990, 'r') + password},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset();
    TKalvorEngineSettings settings{u"", u"kalvor"};
    settings.ReadAddress = [this] {
      TServerAddress address = TServerAddress::Default();
      address.BaseURL = Wide(Server.BaseURL());
      address.Host = u"models.lan";
      address.IsLoopback = false;
      return address;
    };
    StartEngine(settings);
    Server.Script(Steps(ReplyStep(c.Path, 407, "", ",\"reason\":\"" + c.Reason + "\"")));
    std::u16string out;
    if (c.Path == "/api/tags")
      EXPECT_FALSE(TEnginePeer(*Engine).FillModels(true));
    else
      EXPECT_FALSE(Engine->GenerateText(u"Hi", u"", out));
    const std::u16string error = Engine->GetLastEngineError();
    EXPECT_NE(error, u"");
    EXPECT_EQ(ShownPiece(error, password), "") << Narrow(error);
    EXPECT_EQ(error.find(Wide(password)), std::u16string::npos) << Narrow(error);
  }
  SetTestEnvironment("KALVOR_PROXY", nullptr);
}

} // namespace
} // namespace kalvor::test
