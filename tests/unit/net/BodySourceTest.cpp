// A body written while it is sent: it arrives whole and exactly, with its length announced, and
// a request that goes out again (a redirect that keeps the body) sends it again from the start.
#include "net/BodySource.h"
#include "HTTPTestSupport.h"
#include "net/Transfer.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kalvor::test {
namespace {

// Hands out a text in pieces of at most 1,000 bytes, as a writer with a small buffer would.
class TPiecewiseSource final : public IBodySource {
public:
  explicit TPiecewiseSource(std::string AText) : fText(std::move(AText)) {}
  uint64_t Size() const override { return fText.size(); }
  void Rewind() override {
    fAt = 0;
    ++Rewinds;
  }
  size_t Read(char* AOut, size_t AMax) noexcept override {
    const size_t bytes = std::min({AMax, fText.size() - fAt, size_t(1000)});
    std::memcpy(AOut, fText.data() + fAt, bytes);
    fAt += bytes;
    return bytes;
  }
  int Rewinds = 0;

private:
  std::string fText;
  size_t fAt = 0;
};

class BodySourceTest : public THTTPTest {
protected:
  TTestServer Server;

  void SetUp() override {
    THTTPTest::SetUp();
    Server.Reset();
  }

  TTransferResult Post(IBodySource& ASource, const std::string& APath) {
    TTransferRequest request;
    request.Method = THTTPMethod::Post;
    request.URL = "http://" + Server.HostPort() + APath;
    request.HeaderLines = {"Content-Type: application/json", "Expect:"};
    request.BodySource = &ASource;
    request.FollowSameOriginRedirects = true;
    return fTransfer.Perform(request);
  }

private:
  TTransfer fTransfer;
};

TEST_F(BodySourceTest, TheBodyArrivesWholeAndAgainAfterARedirect) {
  std::string text = R"({"text":")";
  while (text.size() < 300000)
    text += "abcdefghij\\u00E4";
  text += "\"}";
  struct TCase {
    const char* Name;
    const char* Script;
    size_t Requests;
  } cases[] = {
      {"answered at once", R"([{"path": "/api/chat", "body": "{}"}])", 1},
      {"redirected with the body kept",
       R"([{"path": "/api/chat", "status": 307, "headers": {"Location": "/api/moved"}},
           {"path": "/api/moved", "body": "{}"}])",
       2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset();
    Server.Script(c.Script);
    TPiecewiseSource source(text);
    const TTransferResult result = Post(source, "/api/chat");
    ASSERT_FALSE(result.Failure) << Narrow(result.Failure.Text);
    EXPECT_EQ(result.Status, 200);
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), c.Requests);
    for (const TRecordedRequest& request : requests) {
      EXPECT_EQ(request.Method, "POST");
      EXPECT_TRUE(request.Body == text) << request.Body.size() << " bytes of " << text.size();
    }
    EXPECT_EQ(source.Rewinds, static_cast<int>(c.Requests));
  }
}

} // namespace
} // namespace kalvor::test
