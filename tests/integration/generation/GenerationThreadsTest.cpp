// Generation next to other threads: a cancel from another thread ends a waiting request, and a
// generation started while the background listing of Init still waits for its answer gets its
// own answer and leaves the listing intact.
#include "ReplySteps.h"
#include "support/EngineFixture.h"
#include "support/EnginePeer.h"

#include <chrono>
#include <thread>

namespace kalvor::test {
namespace {

class GenerationThreadsTest : public EngineFixture {};

TEST_F(GenerationThreadsTest, CancelFromAnotherThreadEndsAWaitingRequest) {
  struct TCase {
    const char* Path;
    bool Chat;
  } cases[] = {{"/api/generate", false}, {"/api/chat", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    Restart();
    Server.Script(std::string("[{\"path\":\"") + c.Path + "\",\"hold\":true}]");
    std::u16string answer = u"stale";
    bool result = true;
    std::chrono::steady_clock::time_point ended;
    std::thread host([&] {
      result =
          c.Chat ? Engine->ExecComplexAction(answer) : Engine->GenerateText(u"Hi", u"", answer);
      ended = std::chrono::steady_clock::now();
    });
    // Once the server holds the request (after the question about the running model), the
    // engine is waiting for the answer.
    EXPECT_EQ(Server.WaitForRequests(2, 10000).size(), 2u);
    const auto cancelled = std::chrono::steady_clock::now();
    EXPECT_TRUE(Engine->CancelExecTask());
    host.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(answer, u"");
    EXPECT_EQ(Engine->GetLastEngineError(), u"The request was cancelled.");
    EXPECT_EQ(TEnginePeer(*Engine).LastErrorKind(), TFailureKind::Cancelled);
    const auto latency =
        std::chrono::duration_cast<std::chrono::microseconds>(ended - cancelled).count();
    RecordProperty(std::string("cancel_latency_us") + (c.Chat ? "_chat" : "_generate"),
                   std::to_string(latency));
  }
}

TEST_F(GenerationThreadsTest, CancelWhileTheContextIsAskedAboutStopsTheWholeOperation) {
  // A long text asks the server about the model first; the cancel comes during that question.
  Server.Script(R"([{"path":"/api/ps","hold":true}])");
  std::u16string answer = u"stale";
  bool result = true;
  std::thread host([&] {
    result = Engine->TranslateText(std::u16string(20000, u'a'), u"EN", u"DE", u"", answer);
  });
  EXPECT_EQ(Server.WaitForRequests(1, 10000).size(), 1u);
  EXPECT_TRUE(Engine->CancelExecTask());
  host.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(answer, u"");
  EXPECT_EQ(TEnginePeer(*Engine).LastErrorKind(), TFailureKind::Cancelled);
  // The translation itself was never sent.
  for (const auto& request : Server.Requests())
    EXPECT_NE(request.Path, "/api/chat");
}

TEST_F(GenerationThreadsTest, RequestAfterACancelGoesThrough) {
  Server.Script(Steps(R"({"path":"/api/generate","hold":true})"));
  std::u16string answer;
  std::thread host([&] { Engine->GenerateText(u"Hi", u"", answer); });
  // The question about the running model, then the held generation.
  EXPECT_EQ(Server.WaitForRequests(2, 10000).size(), 2u);
  Engine->CancelExecTask();
  host.join();
  Server.Script(Steps(ReplyStep("/api/generate", 200, R"({"response":"after"})")));
  EXPECT_TRUE(Engine->GenerateText(u"Hi", u"", answer));
  EXPECT_EQ(answer, u"after");
  EXPECT_EQ(Engine->GetLastEngineError(), u"");
}

TEST_F(GenerationThreadsTest, GenerationWhileTheBackgroundListingWaits) {
  Server.Script("[" +
                ReplyStep("/api/tags", 200, R"({"models":[{"name":"llama3.2:latest"}]})",
                          R"(,"gate":"tags")") +
                "," + ReplyStep("/api/generate", 200, R"({"response":"during"})") + "," +
                ReplyStep("/api/generate", 200, R"({"response":"after"})") + "]");
  ASSERT_TRUE(Engine->Init());
  // The listing's request has arrived and waits at its gate.
  ASSERT_EQ(Server.WaitForRequests(1, 10000).size(), 1u);
  std::u16string answer;
  EXPECT_TRUE(Engine->GenerateText(u"Hi", u"", answer));
  EXPECT_EQ(answer, u"during");
  EXPECT_EQ(Engine->GetLastEngineError(), u"");
  EXPECT_TRUE(TEnginePeer(*Engine).Catalogue().IsListingInFlight());

  Server.ReleaseGate("tags");
  TEnginePeer(*Engine).Catalogue().WaitForBackgroundListing();
  EXPECT_TRUE(Engine->GenerateText(u"Hi", u"", answer));
  EXPECT_EQ(answer, u"after");
  ASSERT_EQ(InstalledModels().size(), 1u);

  // Each of the two model names is asked about once (ps) before its first request.
  const auto requests = WithoutContextQuestions(Server.Requests());
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Path, "/api/tags");
  // Before the listing is in, the request names the model as asked; afterwards as installed.
  EXPECT_EQ(requests[1].Body, R"({"model":"llama3.2","options":{},"prompt":"Hi","stream":false})");
  EXPECT_EQ(requests[2].Body,
            R"({"model":"llama3.2:latest","options":{},"prompt":"Hi","stream":false})");
}

} // namespace
} // namespace kalvor::test
