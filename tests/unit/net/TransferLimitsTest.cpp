// What keeps a hostile server from taking the host down or freezing it: the size limit of REST
// answers, the silence limit and the cancel of the wrapper's transfers, redirects that may not
// leave the server, and server texts cut before they go into an error.
#include "HTTPTestSupport.h"
#include "net/AnswerLimits.h"
#include "net/RESTClient.h"
#include "net/TransferCancel.h"
#include "platform/Utf16.h"
#include "support/TestServer.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace kalvor::test {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr const char* kPullBody = R"({"name":"llama3.2"})";

class TransferLimitsTest : public THTTPTest {
protected:
  // Belongs to the fixture, so each test has its own; tests that count requests per table row also
  // call Reset inside their loops.
  TTestServer Server;

  void SetUp() override {
    THTTPTest::SetUp();
    Server.Reset();
  }

  std::string Port() const { return Server.HostPort().substr(Server.HostPort().find(':') + 1); }
  std::u16string URL(std::string_view APath) const {
    return U16("http://" + Server.HostPort() + std::string(APath));
  }
};

// Names a byte count instead of carrying the bytes, so the script stays short even for twice the
// limit: 5 bytes give "chunks": [{"fill": 5}]. APath goes in unescaped and must not contain quotes
// or backslashes.
std::string FillStep(const std::string& APath, size_t ABytes) {
  return R"({"path": ")" + APath + R"(", "chunks": [{"fill": )" + std::to_string(ABytes) + "}]}";
}

TEST_F(TransferLimitsTest, RESTAnswerPastTheLimitFailsAndTheNextCallWorks) {
  struct TCase {
    const char* Name;
    size_t Bytes;
    TFailureKind Kind;
  };
  // The limit is inclusive: exactly kMaxAnswerBytes is still accepted, and one byte more is
  // refused.
  static const TCase cases[] = {
      {"at the limit", kMaxAnswerBytes, TFailureKind::None},
      {"one byte more", kMaxAnswerBytes + 1, TFailureKind::TooLarge},
      {"twice the limit", 2 * kMaxAnswerBytes, TFailureKind::TooLarge},
  };
  // Client, request and response are shared by all rows, so a refused answer must leave them fit
  // for the next call.
  TRESTClient client;
  client.BaseURL = U16(Server.BaseURL());
  TRESTResponse response;
  TRESTRequest request(client, response);
  request.Method = TRESTMethod::Get;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Two steps for the same path: the first Execute gets the filled answer, the second the small
    // one.
    Server.Script("[" + FillStep("/api/tags", c.Bytes) +
                  R"(, {"path": "/api/tags", "body": "{\"models\":[]}"}])");
    request.Resource = u"tags";
    const TFailure failure = request.Execute();
    EXPECT_EQ(failure.Kind, c.Kind);
    if (c.Kind == TFailureKind::TooLarge) {
      EXPECT_EQ(failure.Text, u"The answer is too large to be received.");
      // Nothing of an oversized answer is kept, not even the part within the limit.
      EXPECT_EQ(response.RawContent.size(), 0u);
    } else {
      EXPECT_EQ(response.RawContent.size(), c.Bytes);
    }
    EXPECT_FALSE(request.Execute().Failed());
    EXPECT_EQ(response.RawContent, R"({"models":[]})");
  }
}

TEST_F(TransferLimitsTest, ReasonPhrasesAreCutInErrors) {
  const std::string reason(5000, 'r');
  const std::u16string cut = CutText(U16(reason), kMaxQuotedErrorChars);
  ASSERT_EQ(cut.size(), kMaxQuotedErrorChars + 1); // the text and an ellipsis
  // The pull step serves the wrapper; the two chat steps are used up in order by the two Execute
  // calls, 500 first and then 404.
  Server.Script(R"([{"path": "/api/pull", "status": 500, "reason": ")" + reason + R"("},
                    {"path": "/api/chat", "status": 500, "reason": ")" +
                reason + R"("},
                    {"path": "/api/chat", "status": 404, "reason": ")" +
                reason + R"("}])");

  const TFailure post = PostWithProxyFallback(URL("/api/pull"), kPullBody, nullptr);
  EXPECT_EQ(post.Kind, TFailureKind::HTTPStatus);
  // The wrapper cuts the status line as a whole, so the 13 characters of "HTTP/1.1 500 " count
  // towards the limit. The REST client below cuts only the reason and puts the code in front of
  // it.
  EXPECT_EQ(post.Text, CutText(U16("HTTP/1.1 500 " + reason), kMaxQuotedErrorChars));
  EXPECT_EQ(Settings().HTTPLastError, post.Text);

  TRESTClient client;
  client.BaseURL = U16(Server.BaseURL());
  TRESTResponse response;
  TRESTRequest request(client, response);
  request.Resource = u"chat";
  const TFailure serverError = request.Execute();
  EXPECT_EQ(serverError.Kind, TFailureKind::HTTPStatus);
  EXPECT_EQ(serverError.Text, u"500 " + cut);
  // Unlike the 500, a 404 is not a failure of Execute; its text arrives in response.ErrorMessage.
  EXPECT_FALSE(request.Execute().Failed());
  EXPECT_EQ(response.ErrorMessage, u"404 " + cut);
}

TEST_F(TransferLimitsTest, SilenceEndsTheTransfer) {
  struct TCase {
    const char* Name;
    const char* Step;
    const char* Answer;
  };
  // "hold" keeps the request unanswered. The gate "never" is not opened by this test, so "late" is
  // not sent and the silence starts after the first line.
  static const TCase cases[] = {
      {"no answer at all", R"({"path": "/api/pull", "hold": true})", ""},
      {"silent after a first line",
       R"({"path": "/api/pull", "chunks": [{"data": "{\"status\":\"verifying\"}\n"},
          {"data": "late", "gate": "never"}]})",
       "{\"status\":\"verifying\"}\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Drops the requests recorded for the previous row; the count of one at the end relies on it.
    Server.Reset();
    Server.Script(std::string("[") + c.Step + "]");
    TCallbackLog log;
    THTTPTransferOptions options = log.Options();
    options.SilenceLimit = 300ms;
    const TFailure failure =
        PostWithProxyFallback(URL("/api/pull"), kPullBody, log.Proc(), std::move(options));
    EXPECT_EQ(failure.Kind, TFailureKind::TimedOut);
    EXPECT_EQ(failure.Text, u"The server has sent nothing for 300 ms; the transfer was stopped.");
    // What arrived before the silence has already been delivered and is not taken back.
    EXPECT_EQ(log.Answer, c.Answer);
    // A timeout is final: the fallback does not send the request a second time.
    EXPECT_EQ(Server.Requests().size(), 1u);
  }
}

TEST_F(TransferLimitsTest, CancelFromAnotherThreadEndsASilentTransferAtOnce) {
  struct TCase {
    const char* Name;
    bool Callback;
    bool CancelFirst; // the cancel comes before the transfer starts
  };
  static const TCase cases[] = {
      {"with a callback", true, false},
      {"without a callback", false, false},
      {"cancelled before the start", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset();
    Server.Script(R"([{"path": "/api/pull", "hold": true}])");
    TTransferCancel cancel;
    TCallbackLog log;
    THTTPTransferOptions options = log.Options();
    options.Cancel = &cancel;
    if (c.CancelFirst)
      cancel.Cancel();
    // Written by the transfer thread and read here only after join(), so neither this nor the end
    // time needs a lock.
    TFailure failure;
    TClock::time_point ended;
    std::thread transfer([&] {
      failure = PostWithProxyFallback(URL("/api/pull"), kPullBody,
                                      c.Callback ? log.Proc() : nullptr, std::move(options));
      ended = TClock::now();
    });
    const size_t expected = c.CancelFirst ? 0u : 1u;
    // Waits until the server holds the request. Otherwise the cancel could overtake the start, and
    // the row would test the "cancelled before the start" case instead.
    if (!c.CancelFirst) {
      EXPECT_EQ(Server.WaitForRequests(1, 10000).size(), 1u);
    }
    const TClock::time_point cancelled = TClock::now();
    // In the CancelFirst row this is a second cancel, which must not change the outcome.
    cancel.Cancel();
    transfer.join();
    EXPECT_EQ(failure.Kind, TFailureKind::Cancelled);
    EXPECT_EQ(failure.Text, u"The transfer was aborted.");
    // A transfer cancelled beforehand does not reach the server at all; the others send one
    // request and are not repeated by the fallback.
    EXPECT_EQ(Server.Requests().size(), expected);
    // May be negative in the CancelFirst row, where the transfer can end before the second cancel;
    // the upper bound below still holds.
    const auto latency = std::chrono::duration_cast<std::chrono::microseconds>(ended - cancelled);
    // The behaviour itself, with a wide margin: a wake-up, not a poll interval.
    EXPECT_LT(latency, 1000ms);
    std::cout << "  " << c.Name << ": ended " << latency.count() << " us after the cancel\n";
  }
}

TEST_F(TransferLimitsTest, RedirectsStayOnTheSameServer) {
  struct TCase {
    const char* Name;
    std::string Location;
    bool Followed;
  };
  const std::string port = Port();
  // The port is needed for addresses that differ from the original in one part only. "localhost"
  // is refused although it names the same machine: the host counts as written, not as resolved.
  const TCase cases[] = {
      {"same server, relative", "/api/moved", true},
      {"same server, absolute", "http://127.0.0.1:" + port + "/api/moved", true},
      {"another port", "http://127.0.0.1:1/api/moved", false},
      {"another host name for the same server", "http://localhost:" + port + "/api/moved", false},
      {"another scheme", "https://127.0.0.1:" + port + "/api/moved", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset();
    // Status 307 requires the same method and body at the new address, which is why a followed
    // redirect must arrive as a POST with kPullBody.
    Server.Script(R"([{"path": "/api/pull", "status": 307, "headers": {"Location": ")" +
                  c.Location + R"("}}, {"path": "/api/moved", "body": "moved here"}])");
    TCallbackLog log;
    const TFailure failure =
        PostWithProxyFallback(URL("/api/pull"), kPullBody, log.Proc(), log.Options());
    const auto requests = Server.Requests();
    if (c.Followed) {
      EXPECT_FALSE(failure.Failed()) << Ascii(failure.Text);
      // An ASSERT, because the lines below index requests[1].
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[1].Method, "POST");
      EXPECT_EQ(requests[1].Body, kPullBody);
      EXPECT_EQ(log.Answer, "moved here");
    } else {
      EXPECT_EQ(failure.Kind, TFailureKind::Redirect);
      // The refused target is quoted in the error, so the user can see where the server wanted to
      // send the request.
      EXPECT_EQ(Ascii(failure.Text), "The server redirected the request to another address (" +
                                         c.Location + "); the redirect was not followed.");
      EXPECT_EQ(requests.size(), 1u); // nothing went to the other address
      EXPECT_EQ(log.Answer, "");
    }
  }
}

} // namespace
} // namespace kalvor::test
