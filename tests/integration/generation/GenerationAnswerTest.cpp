// What generation makes of the server's answers: the answer readers, the error texts of every
// failure path, and answers that are not what they should be (not JSON, wrong member types,
// broken UTF-8, escapes, deep nesting, large bodies, cut transfers, no server at all).
#include "ReplySteps.h"
#include "support/EngineFixture.h"

#include <optional>
#include <vector>

namespace kalvor::test {
namespace {

const std::u16string kOnlyReasoning =
    u"The model's answer holds only its reasoning and no reply; it may have reached its length "
    u"limit.";

struct TAnswerCase {
  int Status;
  std::string Body;
  std::u16string Answer;
  // nullopt: any non-empty text (the transport's own wording).
  std::optional<std::u16string> Error;
  bool Result;
  std::string Extra = ""; // further step members
};

class GenerationAnswerTest : public EngineFixture {
protected:
  void RunCases(const char* APath, const std::vector<TAnswerCase>& ACases, bool AChat) {
    for (const auto& c : ACases) {
      SCOPED_TRACE(std::to_string(c.Status) + " " + c.Body.substr(0, 80) + c.Extra);
      Restart();
      Server.Script(Steps(ReplyStep(APath, c.Status, c.Body, c.Extra)));
      std::u16string answer = u"stale";
      bool result;
      if (AChat) {
        Engine->StartComplexAction(u"");
        Engine->AddInput(u"Hi", u"");
        result = Engine->ExecComplexAction(answer);
      } else {
        result = Engine->GenerateText(u"Hi", u"", answer);
      }
      EXPECT_EQ(result, c.Result);
      EXPECT_EQ(answer, c.Answer);
      if (c.Error)
        EXPECT_EQ(Engine->GetLastEngineError(), *c.Error);
      else
        EXPECT_FALSE(Engine->GetLastEngineError().empty());
    }
  }
};

TEST_F(GenerationAnswerTest, GenerateAnswersAndFailures) {
  const std::string deep(100000, '[');
  const std::vector<TAnswerCase> cases = {
      {200, R"({"response":"  Hello \n","done":true})", u"Hello", u"", true},
      {200, R"({"response":"\n<think>plan\nmore</think>\n\n Answer "})", u"Answer", u"", true},
      // Nothing but reasoning is no answer.
      {200, R"({"response":"<think>unclosed"})", u"", kOnlyReasoning, false},
      {200, R"({"response":"<think>plan</think>\n "})", u"", kOnlyReasoning, false},
      // A free-form answer cut at the length limit is still useful.
      {200, R"({"response":"half a","done_reason":"length"})", u"half a", u"", true},
      {200, R"({"response":"a <think>x</think> b"})", u"a <think>x</think> b", u"", true},
      {200, R"({"response":"a \u003cb\u003e \u00e4 \ud83d\ude00"})", u"a <b> \u00E4 \U0001F600",
       u"", true},
      {200,
       "{\"response\":\"\xff\xfe"
       "ok \xc3\"}",
       u"\uFFFD\uFFFDok \uFFFD", u"", true},
      {200, R"({"response":"x\u0000y"})", std::u16string(u"x\0y", 3), u"", true},
      // Success status, no usable answer: the raw body (or its "error") is the reason.
      {200, R"({"response":"","done":true})", u"", u"{\"response\":\"\",\"done\":true}", false},
      {200, R"({"response":" \n "})", u"", u"{\"response\":\" \\n \"}", false},
      {200, R"({"response":"<think>only</think>"})", u"", kOnlyReasoning, false},
      {200, R"({"response":5})", u"", u"{\"response\":5}", false},
      {200, R"({"response":null})", u"", u"{\"response\":null}", false},
      {200, R"(["response"])", u"", u"[\"response\"]", false},
      // Escapes that JSON allows are read; a lone surrogate stands for a character lost.
      {200, R"({"response":"\ud800 \udc00x"})", u"\uFFFD \uFFFDx", u"", true},
      {200, "not json", u"", u"not json", false},
      {200, "", u"", u"The server sent an empty answer.", false},
      // A raw answer quoted in the error is cut, visibly.
      {200, deep, u"", std::u16string(1999, u'[') + u"\u2026", false},
      {200, R"({"response":"","error":" bad<ctrl99> thing <ctrl99>"})", u"", u"bad thing", false},
      // Error statuses below 500: the server's "error", else the status text.
      {404, R"({"error":"model \"x\" not found, try pulling it first"})", u"",
       u"model \"x\" not found, try pulling it first", false},
      {400, R"({"error":"<ctrl99>"})", u"", u"400 Bad Request", false},
      {404, "", u"", u"404 Not Found", false},
      {404, R"({"error":{"message":"nested"}})", u"", u"404 Not Found", false},
      {400, "<html>bad</html>", u"", u"400 Bad Request", false},
      {404, R"({"response":"partial"})", u"partial", u"404 Not Found", false},
      // 500 and above fail the transfer; the body's "error" still wins.
      {500, R"({"error":"model crashed<ctrl99>\n"})", u"", u"model crashed", false},
      {500, "oops", u"", u"500 Internal Server Error", false},
      {503, "", u"", u"503 Service Unavailable", false},
      // A body cut short: the transport's message.
      {200, R"({"response":"never complete"})", u"", std::nullopt, false, R"(,"cut_after":5)"},
  };
  RunCases("/api/generate", cases, false);
}

TEST_F(GenerationAnswerTest, ChatAnswersAndFailures) {
  const std::vector<TAnswerCase> cases = {
      {200, R"({"message":{"role":"assistant","content":"  Hi  \n"},"done":true})", u"  Hi  \n",
       u"", true},
      {200, R"({"message":{"content":"<think>x</think>\n  Hi "}})", u"Hi ", u"", true},
      {200, R"({"message":{"content":"Hi","thinking":"hidden"}})", u"Hi", u"", true},
      {200, R"({"message":{"content":"","thinking":"only this"}})", u"",
       u"{\"message\":{\"content\":\"\",\"thinking\":\"only this\"}}", false},
      {200, R"({"message":{"content":"<think>a</think>"},"done_reason":"length"})", u"",
       kOnlyReasoning, false},
      {200, R"({"message":{"content":"half a"},"done_reason":"length"})", u"half a", u"", true},
      {200, R"({"message":"text"})", u"", u"{\"message\":\"text\"}", false},
      {200, R"({"message":{"content":null}})", u"", u"{\"message\":{\"content\":null}}", false},
      {200, R"({"content":"top"})", u"", u"{\"content\":\"top\"}", false},
      {200, R"({"message":{"content":""},"error":"e"})", u"", u"e", false},
      {404, R"({"error":"model \"x\" not found"})", u"", u"model \"x\" not found", false},
      {500, R"({"error":"out of memory"})", u"", u"out of memory", false},
  };
  RunCases("/api/chat", cases, true);
}

TEST_F(GenerationAnswerTest, LargeAnswerArrivesWhole) {
  const std::string text(2 << 20, 'a');
  Server.Script(Steps(ReplyStep("/api/generate", 200, "{\"response\":\"" + text + " \"}")));
  std::u16string answer;
  EXPECT_TRUE(Engine->GenerateText(u"Hi", u"", answer));
  EXPECT_EQ(answer.size(), text.size());
  EXPECT_EQ(answer, Utf8ToUtf16(text));
}

TEST_F(GenerationAnswerTest, RefusedConnectionGivesTheTransportMessage) {
  // Nothing listens on the discard port of the loopback host.
  TKalvorAIEngine engine(TKalvorEngineSettings{u"http://127.0.0.1:9/api", u"kalvor"});
  std::u16string answer = u"stale";
  EXPECT_FALSE(engine.GenerateText(u"Hi", u"", answer));
  EXPECT_EQ(answer, u"");
  EXPECT_FALSE(engine.GetLastEngineError().empty());
  answer = u"stale";
  EXPECT_FALSE(engine.ExecComplexAction(answer));
  EXPECT_EQ(answer, u"");
  EXPECT_FALSE(engine.GetLastEngineError().empty());
}

TEST_F(GenerationAnswerTest, SuccessClearsTheErrorOfTheRequestBefore) {
  Server.Script("[" + ReplyStep("/api/generate", 404, R"({"error":"no model"})") + "," +
                ReplyStep("/api/generate", 200, R"({"response":"fine"})") + "]");
  std::u16string answer;
  EXPECT_FALSE(Engine->GenerateText(u"Hi", u"", answer));
  EXPECT_EQ(Engine->GetLastEngineError(), u"no model");
  EXPECT_TRUE(Engine->GenerateText(u"Hi", u"", answer));
  EXPECT_EQ(answer, u"fine");
  EXPECT_EQ(Engine->GetLastEngineError(), u"");
}

} // namespace
} // namespace kalvor::test
