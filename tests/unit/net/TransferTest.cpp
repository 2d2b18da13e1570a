// Transfers against the scripted server: what Post sends, the callback's messages and its view
// of the answer while it arrives, abort by Disconnect, failures, redirects and Get over HTTP.
#include "HTTPTestSupport.h"
#include "TestEnvironment.h"
#include "support/TestServer.h"

#include <sstream>
#include <stdexcept>

namespace kalvor::test {
namespace {

// Runs Post and Get against a scripted local server and compares three records afterwards: the
// requests the server received, the messages and answer bytes the callback log collected, and the
// text left in HTTPLastError. Each test scripts the server first, runs the transfer, then reads
// those records. Server and settings outlive a single transfer, so the table tests reset the
// server in each row, and those that run several failing rows clear the last error too. Gated
// chunks let a test decide when the server may send the next part of an answer.
constexpr const char* kPullBody = R"({"name":"llama3.2"})";

class TransferTest : public THTTPTest {
protected:
  TTestServer Server;

  void SetUp() override {
    THTTPTest::SetUp();
    Server.Reset();
  }

  std::u16string URL(std::string_view APath) const {
    return U16("http://" + Server.HostPort() + std::string(APath));
  }
};

// Builds 2047 fill characters and a newline, exactly 2048 bytes, so the totals after one, two and
// three lines are whole KiB values.
std::string Line(char AFill) {
  return std::string(2047, AFill) + "\n";
}

TEST_F(TransferTest, EachPartOfTheAnswerReachesTheCallbackWhenItArrives) {
  // Three lines of 2 KiB, the second and third held back until the callback has seen the one
  // before.
  const auto chunk = [](char AFill, const char* AGate) {
    // The raw string keeps \n as a two-character JSON escape, which the server's JSON turns into
    // one newline: 2047 + 1 = 2048 bytes, the same as Line(). The gate key is added only for parts
    // that have to wait.
    return R"({"data": ")" + std::string(2047, AFill) + R"(\n")" +
           (AGate ? std::string(R"(, "gate": ")") + AGate + "\"" : "") + "}";
  };
  Server.Script(R"([{"path": "/api/pull", "chunks": [)" + chunk('a', nullptr) + "," +
                chunk('b', "second") + "," + chunk('c', "third") + "]}]");
  struct TSnapshot {
    size_t Size;
    int32_t Data;
  };
  std::vector<TSnapshot> snapshots;
  bool answerEmptyAtHeaders = false;
  TCallbackLog log;
  log.OnMessage = [&](THTTPClient&, uint32_t AMsg, int32_t AData) {
    if (AMsg == kHTTPMsgHeaders)
      answerEmptyAtHeaders = log.Chunks == 0;
    // Only the next full multiple of 2048 counts. After one snapshot the target is 4096, so a
    // repeated progress message at 2048, or one in the middle of a part, adds nothing.
    if (AMsg != kHTTPMsgWork || log.Answer.size() != (snapshots.size() + 1) * 2048)
      return;
    // The snapshot is stored before a gate is opened because the conditions below go by the new
    // count: 1 opens the second part, 2 the third, and 3 opens nothing.
    snapshots.push_back({log.Answer.size(), AData});
    // The next part is sent only now, so it cannot have arrived together with this one.
    if (snapshots.size() == 1)
      Server.ReleaseGate("second");
    else if (snapshots.size() == 2)
      Server.ReleaseGate("third");
  };

  EXPECT_TRUE(
      Succeeded(PostWithProxyFallback(URL("/api/pull"), kPullBody, log.Proc(), log.Options())));

  // Stops the test here on a wrong count, since a missing snapshot means a gate stayed shut or
  // progress was not reported part by part.
  ASSERT_EQ(snapshots.size(), 3u);
  for (size_t i = 0; i < snapshots.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(snapshots[i].Size, (i + 1) * 2048);
    EXPECT_EQ(snapshots[i].Data, int32_t(2 * (i + 1))); // KiB of the answer so far
  }
  EXPECT_EQ(log.Answer, Line('a') + Line('b') + Line('c'));
  EXPECT_EQ(log.Count(kHTTPMsgHeaders), 1u);
  EXPECT_TRUE(answerEmptyAtHeaders);
  // back() on an empty vector is undefined, so the test must stop before the next line if no
  // message came.
  ASSERT_FALSE(log.Messages.empty());
  EXPECT_EQ(log.Messages.back().Msg, kHTTPMsgDestroy);
  EXPECT_EQ(log.Count(kHTTPMsgDestroy), 1u);
  // No single delivery was larger than one part, which also shows that the parts were not joined
  // on the way.
  EXPECT_EQ(log.LargestChunk, 2048u);
  EXPECT_EQ(Settings().HTTPLastError, u"");
}

TEST_F(TransferTest, PostSendsTheBodyAsGivenAndNothingElseOfItsOwn) {
  Server.Script(R"([{"path": "/api/pull", "body": "{\"status\":\"success\"}\n"}])");
  EXPECT_TRUE(Succeeded(PostWithProxyFallback(URL("/api/pull"), kPullBody, nullptr)));
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Path, "/api/pull");
  EXPECT_EQ(requests[0].Body, kPullBody);
  // The length of kPullBody in bytes; it has to change along with that constant. at() throws if
  // the header was not sent at all.
  EXPECT_EQ(requests[0].Headers.at("content-length"), "19");
  // The names are in lower case like the content-length key above, which is the form the recorded
  // headers are looked up in.
  for (const char* absent : {"content-type", "expect", "pragma", "proxy-authorization"}) {
    SCOPED_TRACE(absent);
    EXPECT_EQ(requests[0].Headers.count(absent), 0u);
  }
}

TEST_F(TransferTest, WithoutCallbackTransfersWorkUnchanged) {
  Server.Script(R"([{"path": "/api/pull", "body": "pulled"},
                    {"path": "/api/file", "body": "got it"}])");
  // One wrapper without a callback makes both requests, so the Get also shows that a wrapper can
  // be used again after a Post.
  THTTPWrapper wrapper(nullptr);
  wrapper.HTTPNoProxy();
  EXPECT_TRUE(Succeeded(wrapper.Post(URL("/api/pull"), kPullBody)));
  std::ostringstream out;
  wrapper.Get(URL("/api/file"), out);
  EXPECT_EQ(out.str(), "got it");
  EXPECT_EQ(Server.Requests().size(), 2u);
  EXPECT_EQ(Settings().HTTPLastError, u"");
}

TEST_F(TransferTest, DisconnectAbortsTheRunningTransfer) {
  // The second part would never come: only the abort ends this transfer.
  Server.Script(R"([{"path": "/api/pull", "chunks": [{"data": "{\"status\":\"pulling\"}\n"},
                    {"data": "never", "gate": "never"}]}])");
  TCallbackLog log;
  size_t disconnects = 0;
  log.OnMessage = [&](THTTPClient& ASender, uint32_t AMsg, int32_t) {
    // The order of the conditions matters: the counter moves only on a progress message with data
    // already in the log, so Disconnect is called once, at the first such message. Waiting for
    // data is what lets the test expect the first part in log.Answer below.
    if (AMsg == kHTTPMsgWork && !log.Answer.empty() && disconnects++ == 0)
      ASender.Disconnect();
  };
  const TFailure failure =
      PostWithProxyFallback(URL("/api/pull"), kPullBody, log.Proc(), log.Options());
  EXPECT_EQ(failure.Kind, TFailureKind::Cancelled);
  EXPECT_EQ(failure.Text, u"The transfer was aborted.");
  EXPECT_EQ(log.Answer, "{\"status\":\"pulling\"}\n");
  EXPECT_EQ(Settings().HTTPLastError, u"The transfer was aborted.");
  EXPECT_EQ(Server.Requests().size(), 1u); // one attempt only
  EXPECT_EQ(log.Messages.back().Msg, kHTTPMsgDestroy);
}

TEST_F(TransferTest, FailedAttemptsTable) {
  struct TCase {
    const char* Name;
    const char* Script; // steps for the server; empty: the address is unreachable
    const char* Path;
    size_t Requests;
    const char* Message; // HTTPLastError, or a part of it for transport failures
    bool ExactMessage;
    TFailureKind Kind;
  };
  // Each row pairs one way to fail with the kind reported for it. In the row that is cut short,
  // the body is 12 bytes long and the cut comes after 4, so the connection ends inside the answer.
  static const TCase cases[] = {
      {"unreachable server", "", "", 0, "127.0.0.1", false, TFailureKind::Refused},
      {"connection closed without an answer", R"([{"path": "/api/pull", "close": true}])",
       "/api/pull", 1, "", false, TFailureKind::Transport},
      {"answer cut short", R"([{"path": "/api/pull", "body": "{\"status\":1}", "cut_after": 4}])",
       "/api/pull", 1, "", false, TFailureKind::Transport},
      {"not found", R"([{"path": "/api/pull", "status": 404, "body": "{\"error\":\"no\"}"}])",
       "/api/pull", 1, "HTTP/1.1 404 Not Found", true, TFailureKind::HTTPStatus},
      {"redirect without a location", R"([{"path": "/api/pull", "status": 302}])", "/api/pull", 1,
       "HTTP/1.1 302 Found", true, TFailureKind::HTTPStatus},
      {"server error", R"([{"path": "/api/pull", "status": 500, "body": "{\"error\":\"boom\"}"}])",
       "/api/pull", 1, "HTTP/1.1 500 Internal Server Error", true, TFailureKind::HTTPStatus},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Without this, requests of earlier rows would be added to the count compared with c.Requests.
    Server.Reset();
    // A text left by the previous row could otherwise satisfy the message checks of this one.
    Settings().HTTPLastError.clear();
    // Used as it stands when the row has no script: port 1 on the loopback address, where the test
    // counts on nobody listening. Rows with a script replace it by the server's address.
    std::u16string url = U16("http://127.0.0.1:1/api/pull");
    if (*c.Script) {
      Server.Script(c.Script);
      url = URL(c.Path);
    }
    TCallbackLog log;
    const TFailure failure = PostWithProxyFallback(url, kPullBody, log.Proc(), log.Options());
    EXPECT_EQ(failure.Kind, c.Kind);
    // The caller is told what HTTPLastError keeps.
    EXPECT_EQ(failure.Text, Settings().HTTPLastError);
    EXPECT_EQ(Server.Requests().size(), c.Requests);
    const std::string message = Ascii(Settings().HTTPLastError);
    // Checked for each row on its own, because the search for a part further down does not by
    // itself prove that a text was recorded.
    EXPECT_FALSE(message.empty());
    // Status failures have a fixed text, the status line, and are compared whole. Transport texts
    // are only searched for a part.
    if (c.ExactMessage) {
      EXPECT_EQ(message, c.Message);
    } else {
      EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    }
    // The closing message comes exactly once for a failed attempt as well, even when no connection
    // was made, so a callback can rely on it to clean up.
    EXPECT_EQ(log.Count(kHTTPMsgDestroy), 1u);
  }
}

TEST_F(TransferTest, TheCallbackSeesTheAnswerOfAnErrorStatus) {
  Server.Script(R"([{"path": "/api/pull", "status": 404,
                     "body": "{\"error\":\"pull model manifest: file does not exist\"}"}])");
  TCallbackLog log;
  // The result is a failure and the body still reaches the callback, unlike Get, which keeps the
  // body of an error answer out of its stream.
  EXPECT_FALSE(
      Succeeded(PostWithProxyFallback(URL("/api/pull"), kPullBody, log.Proc(), log.Options())));
  EXPECT_EQ(log.Answer, "{\"error\":\"pull model manifest: file does not exist\"}");
}

TEST_F(TransferTest, RedirectsAreFollowed) {
  Server.Script(R"([{"path": "/api/pull", "status": 302, "headers": {"Location": "/api/moved"}},
                    {"path": "/api/moved", "body": "arrived"}])");
  TCallbackLog log;
  EXPECT_TRUE(
      Succeeded(PostWithProxyFallback(URL("/api/pull"), kPullBody, log.Proc(), log.Options())));
  EXPECT_EQ(log.Answer, "arrived");
  const auto requests = Server.Requests();
  // Guards the index 1 below: the original request and the one to the new location.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Path, "/api/moved");
  // Each answer's headers are reported, the redirect's too.
  EXPECT_EQ(log.Count(kHTTPMsgHeaders), 2u);
}

TEST_F(TransferTest, GetWritesOnlyTheBodyOfASuccessfulAnswer) {
  struct TCase {
    const char* Name;
    const char* Script;
    const char* Stream;
    const char* Error;
  };
  // The bodies "missing" and "moved" are there to be left out: a stream that contains either has
  // taken text from an answer that was not the final success.
  static const TCase cases[] = {
      {"success", R"([{"path": "/api/file", "body": "content"}])", "content", ""},
      {"not found", R"([{"path": "/api/file", "status": 404, "body": "missing"}])", "",
       "HTTP/1.1 404 Not Found"},
      {"redirected", R"([{"path": "/api/file", "status": 301, "headers": {"Location": "/api/b"},
         "body": "moved"}, {"path": "/api/b", "body": "final"}])",
       "final", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset();
    Server.Script(c.Script);
    // The success and redirect rows expect no error text, so nothing may remain from the 404 row
    // between them.
    Settings().HTTPLastError.clear();
    std::ostringstream out;
    THTTPWrapper wrapper(nullptr);
    wrapper.Get(URL("/api/file"), out);
    EXPECT_EQ(out.str(), c.Stream);
    EXPECT_EQ(Ascii(Settings().HTTPLastError), c.Error);
  }
}

TEST_F(TransferTest, CallbackFailuresTable) {
  struct TCase {
    uint32_t FailingMsg;
    bool Result;
    const char* Answer;
  };
  // A failure during progress is noted and the transfer goes on; one at the headers ends it.
  static const TCase cases[] = {
      {kHTTPMsgWork, true, "part one,part two"},
      {kHTTPMsgHeaders, false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FailingMsg);
    Server.Reset();
    Server.Script(R"([{"path": "/api/pull", "chunks": [{"data": "part one,"},
                      {"data": "part two"}]}])");
    Settings().HTTPLastError.clear();
    TCallbackLog log;
    log.OnMessage = [&](THTTPClient&, uint32_t AMsg, int32_t) {
      // Throws at every message of the failing kind, not just the first. In the progress row the
      // transfer therefore has to survive each throw to deliver both parts.
      if (AMsg == c.FailingMsg)
        throw std::runtime_error("callee failed");
    };
    EXPECT_EQ(
        Succeeded(PostWithProxyFallback(URL("/api/pull"), kPullBody, log.Proc(), log.Options())),
        c.Result);
    EXPECT_EQ(log.Answer, c.Answer);
    // The exception's text is kept in both rows, also in the one that succeeds, so a text in
    // HTTPLastError does not by itself mean that the transfer failed.
    EXPECT_EQ(Settings().HTTPLastError, u"callee failed");
    EXPECT_EQ(log.Messages.back().Msg, kHTTPMsgDestroy);
  }
}

TEST_F(TransferTest, ProxyVariablesOfTheEnvironmentAreIgnored) {
  // Set before the transfer starts. The answer "direct" and the single recorded request then show
  // that the scripted server was reached despite these variables.
  SetMisleadingProxyEnvironment();
  Server.Script(R"([{"path": "/api/pull", "body": "direct"}])");
  TCallbackLog log;
  EXPECT_TRUE(
      Succeeded(PostWithProxyFallback(URL("/api/pull"), kPullBody, log.Proc(), log.Options())));
  EXPECT_EQ(log.Answer, "direct");
  ASSERT_EQ(Server.Requests().size(), 1u);
}

} // namespace
} // namespace kalvor::test
