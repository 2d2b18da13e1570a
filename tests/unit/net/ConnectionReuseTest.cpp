// The REST request keeps its connection from one execution to the next, as long as the server
// keeps it open, and refuses an answer that announces more than the size limit at its headers.
#include "HTTPTestSupport.h"
#include "net/AnswerLimits.h"
#include "net/RESTClient.h"
#include "support/TestServer.h"

#include <string>

namespace kalvor::test {
namespace {

class ConnectionReuseTest : public THTTPTest {
protected:
  TTestServer Server;

  void SetUp() override {
    THTTPTest::SetUp();
    Server.Reset();
  }
};

TEST_F(ConnectionReuseTest, TheNextRequestReusesTheConnection) {
  struct TCase {
    const char* Name;
    const char* FirstStep;
    long NewConnectionsOfTheSecond;
  };
  static const TCase cases[] = {
      {"kept open", R"({"path": "/api/tags", "body": "{}"})", 0},
      {"closed by the server",
       R"({"path": "/api/tags", "body": "{}", "headers": {"Connection": "close"}})", 1},
      {"an error status, kept open", R"({"path": "/api/tags", "status": 404, "body": "{}"})", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset();
    Server.Script(std::string("[") + c.FirstStep +
                  R"(, {"path": "/api/tags", "body": "{\"models\":[]}"}])");
    TRESTClient client;
    client.BaseURL = U16(Server.BaseURL());
    TRESTResponse response;
    TRESTRequest request(client, response);
    request.Method = TRESTMethod::Get;
    request.Resource = u"tags";
    ASSERT_FALSE(request.Execute().Failed());
    EXPECT_EQ(request.NewConnections(), 1);
    ASSERT_FALSE(request.Execute().Failed());
    EXPECT_EQ(response.RawContent, R"({"models":[]})");
    EXPECT_EQ(request.NewConnections(), c.NewConnectionsOfTheSecond);
    EXPECT_EQ(Server.Requests().size(), 2u);
  }
}

TEST_F(ConnectionReuseTest, AnAnswerAnnouncedPastTheLimitIsRefusedAtItsHeaders) {
  // The announced bytes never come: only the refusal at the headers ends this request.
  Server.Script(R"([{"path": "/api/tags", "body": "{}", "headers": {"Content-Length": ")" +
                std::to_string(kMaxAnswerBytes + 1) +
                R"("}}, {"path": "/api/tags", "body": "{\"models\":[]}"}])");
  TRESTClient client;
  client.BaseURL = U16(Server.BaseURL());
  TRESTResponse response;
  TRESTRequest request(client, response);
  request.Method = TRESTMethod::Get;
  request.Resource = u"tags";
  const TFailure failure = request.Execute();
  EXPECT_EQ(failure.Kind, TFailureKind::TooLarge);
  EXPECT_EQ(failure.Text, u"The answer is too large to be received.");
  EXPECT_EQ(response.RawContent, "");
  EXPECT_FALSE(request.Execute().Failed());
  EXPECT_EQ(response.RawContent, R"({"models":[]})");
}

} // namespace
} // namespace kalvor::test
