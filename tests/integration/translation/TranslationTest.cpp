// Translation against the scripted server: the messages and their order, the task text in its
// two forms, the language names in the prompt, the fixed sampling settings and the answer.
#include "../generation/ReplySteps.h"
#include "engine/EngineFailureKinds.h"
#include "support/EngineFixture.h"
#include "support/EnginePeer.h"
#include "support/JsonOracle.h"

namespace kalvor::test {
namespace {

// Runs TranslateText on the fixture's engine against a scripted server and compares what was sent
// with JSON put together here as plain text, so field order, commas and escapes count as much as
// the content. An expected body is Prefix, then any extra system messages, then the task message
// with the closing brackets. The tests of the prompt go through the fixture's Translate, which
// scripts one answer and hands back the body. Tests that need two answers, a failure or a later
// ExecComplexAction write their own script, and it must be in place before the engine call it
// answers.
constexpr char kInstructions[] =
    R"({"role":"system","content":"You are a professional translator."},)"
    R"({"role":"system","content":"When translating preserve xml tags, if any, at the according positions."},)"
    R"({"role":"system","content":"Output the resulting text without any explaination or other aditional information"},)";

// The body up to the task message for a segment of AUnits UTF-16 units, whose answer is bounded
// to 2,048 tokens and two for each unit.
std::string Prefix(size_t AUnits) {
  return R"({"model":"llama3.2","options":{"temperature":0,"top_k":1,"num_predict":)" +
         std::to_string(2048 + 2 * AUnits) + R"(},"stream":false,"messages":[)" + kInstructions;
}

class TranslationTest : public EngineFixture {
protected:
  // Translates and returns the body sent; the answer must be the untrimmed content.
  std::string Translate(const std::u16string& S, const std::u16string& AFrom,
                        const std::u16string& ATo, const std::u16string& AParams,
                        const std::u16string& AAnswer = u" Hallo Welt \n") {
    // Table tests call this once for each row, so every call restarts first and then scripts its
    // single answer. The request read back below is then the one this row caused.
    Restart();
    Server.Script(Steps(ReplyStep("/api/chat", 200,
                                  R"({"message":{"role":"assistant","content":)" +
                                      JsonText(Narrow(AAnswer)) + "}}")));
    // Starting from a value that no answer uses shows that the engine really wrote the output.
    std::u16string answer = u"stale";
    // These checks are EXPECT and not ASSERT because gtest's fatal assertions return without a
    // value, which does not compile in a function that returns a string.
    EXPECT_TRUE(Engine->TranslateText(S, AFrom, ATo, AParams, answer));
    EXPECT_EQ(answer, AAnswer);
    EXPECT_EQ(Engine->GetLastEngineError(), u"");
    const TRecordedRequest request = LastRequest();
    EXPECT_EQ(request.Path, "/api/chat");
    return request.Body;
  }
};

// Shows which parameters add a message and in what order. Empty values add none, trailing blanks
// and line ends are dropped, and the tag message comes before the glossary message even when the
// parameters name them the other way round. In the glossary the semicolons become carriage returns
// and the last one disappears: "Haus=house;Baum=tree;" is sent as Haus=house\rBaum=tree. The last
// row asks for other sampling values, yet the body still has to match the fixed ones in Prefix.
TEST_F(TranslationTest, MessagesAndTheirOrder) {
  struct TCase {
    const char16_t* Params;
    const char* Extra; // the messages between the fixed three and the task
  } cases[] = {
      {u"", ""},
      {u"IgnoreTags=\rGlosarryDict=", ""},
      {u"IgnoreTags=<b>,<code> \r\n",
       R"({"role":"system","content":)"
       R"("Do not translate text between the following tags: <b>,<code>"},)"},
      {u"GlosarryDict=Haus=house;Baum=tree;",
       R"({"role":"system","content":)"
       R"("If a word is present in the following comma separated list, then take the translation value from the list: Haus=house\rBaum=tree"},)"},
      {u"GlosarryDict=a=b\rIgnoreTags=x",
       R"({"role":"system","content":"Do not translate text between the following tags: x"},)"
       R"({"role":"system","content":"If a word is present in the following comma separated list, then take the translation value from the list: a=b"},)"},
      {u"Temperature=1\rAccuracy=10\rTop_p=0.3\rVariation=90", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Params));
    // A row's Extra brings its own trailing comma, so an empty one leaves the array well formed.
    EXPECT_EQ(
        Translate(u"Hello world", u"EN", u"DE", c.Params),
        Prefix(11) + c.Extra +
            R"({"role":"user","content":"Translate the following text from English to German: \"Hello world\""}]})");
  }
}

// Codes match in either case, and both "-" and "_" separate the region. A region or script without
// a name of its own falls back to the plain language, as pt_AO gives Portuguese while pt_BR gives
// Brazilian Portuguese. An empty or unknown source drops the "from" part instead of failing. Some
// names differ from those in SupportedLanguageNames: KL is Kalaallisut here and Greenlandic there,
// GD is Gaelic here and Scottish Gaelic there.
TEST_F(TranslationTest, TaskTextNamesTheLanguages) {
  struct TCase {
    const char16_t* From;
    const char16_t* To;
    const char* Task;
  } cases[] = {
      {u"de", u"EN", "from German to English: "},
      {u"DE", u"en", "from German to English: "},
      {u"", u"FR", "into French: "},
      {u"xx", u"FR", "into French: "},
      {u"de-DE", u"pt_AO", "from German to Portuguese: "},
      {u"de-DE", u"pt_BR", "from German to Brazilian Portuguese: "},
      {u"zh-Hant-TW", u"pt-PT", "from Traditional Chinese to European Portuguese: "},
      {u"zh-SG", u"EN", "from Simplified Chinese to English: "},
      {u"EN", u"sr-Latn", "from English to Serbian (Latin script): "},
      {u"xx-YY", u"fr-CA", "into French: "},
      {u"EN", u"KL", "from English to Kalaallisut: "},
      {u"EN", u"GD", "from English to Gaelic: "},
      {u"EN", u"CO", "from English to Cornish: "},
      {u"GRC", u"la", "from Ancient Greek to Latin: "},
      {u"EN", u"ME", "from English to Montenegrin: "},
      {u"aram", u"SYR", "from Aramaic to Syriac: "},
      {u"COP", u"GOT", "from Coptic to Gothic: "},
      {u"HE", u"NO", "from Hebrew to Norwegian: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.From) + " -> " + Narrow(c.To));
    EXPECT_EQ(Translate(u"Hi", c.From, c.To, u""),
              Prefix(2) + R"({"role":"user","content":"Translate the following text )" + c.Task +
                  R"(\"Hi\""}]})");
  }
}

TEST_F(TranslationTest, TextGoesInUnchanged) {
  struct TCase {
    std::u16string Text;
    const char* Escaped;
    std::u16string Answer;
  } cases[] = {
      {u"  say \"hi\"\r\n", R"(  say \"hi\"\r\n)", u" Hallo Welt \n"},
      {u"<b>Gr\u00FC\u00DFe</b>", R"(<b>Gr\u00FC\u00DFe</b>)", u" <b>Hallo</b> \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Escaped);
    // Both texts are 12 units long, which makes num_predict 2072. Blanks and line ends at the
    // edges are part of that count because they are sent too.
    EXPECT_EQ(Translate(c.Text, u"", u"EN", u"", c.Answer),
              Prefix(c.Text.size()) +
                  R"({"role":"user","content":"Translate the following text into English: \")" +
                  c.Escaped + R"(\""}]})");
  }
}

TEST_F(TranslationTest, ModelIsResolvedAndTheActionStays) {
  Install({u"mistral:latest", u"llama3.2:latest"});
  Server.Script("[" + ReplyStep("/api/chat", 200, R"({"message":{"content":"eins"}})") + "," +
                ReplyStep("/api/chat", 200, R"({"message":{"content":"zwei"}})") + "]");
  // An unfinished action with another model and a message is left behind on purpose, so that the
  // checks below can tell whether the translation replaces it or adds to it.
  Engine->StartComplexAction(u"Model=other");
  Engine->AddInput(u"replaced", u"");
  std::u16string answer;
  ASSERT_TRUE(Engine->TranslateText(u"one", u"EN", u"DE", u"Model=mistral", answer));
  EXPECT_EQ(answer, u"eins");
  // The action keeps the name as it was asked for, while the request body carries the installed
  // name "mistral:latest".
  EXPECT_EQ(TEnginePeer(*Engine).ComplexAction().RequestedModel, u"mistral");
  // Three fixed system messages and the task make four; a fifth would mean that "replaced" had
  // survived.
  EXPECT_EQ(TEnginePeer(*Engine).ComplexAction().Messages.size(), 4u);
  // The translation's action is what a later execution sends again.
  ASSERT_TRUE(Engine->ExecComplexAction(answer));
  EXPECT_EQ(answer, u"zwei");
  const auto requests = WithoutContextQuestions(Server.Requests());
  ASSERT_EQ(requests.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the body begins with this text. The three units of "one" give 2048 + 2 * 3 = 2054.
  EXPECT_EQ(
      requests[0].Body.rfind(
          R"({"model":"mistral:latest","options":{"temperature":0,"top_k":1,"num_predict":2054},)",
          0),
      0u)
      << requests[0].Body;
  EXPECT_EQ(requests[1].Body, requests[0].Body);
}

TEST_F(TranslationTest, ALongTextIsSentWholeAndSentAgainByALaterExecution) {
  // Long enough to be sent as it is written, in many pieces, with escapes of every length.
  std::u16string text;
  // One round adds 30 units, the emoji counting as two, so the loop ends after 10,000 rounds at
  // exactly 300,000.
  while (text.size() < 300000)
    text += u"Gr\u00FC\u00DFe aus K\u00F6ln, \u4E16\u754C \"so\"\t\\ \U0001F600\r\n";
  Server.Script("[" + ReplyStep("/api/chat", 200, R"({"message":{"content":"Hallo"}})") + "," +
                ReplyStep("/api/chat", 200, R"({"message":{"content":"Hallo"}})") + "]");
  std::u16string answer;
  ASSERT_TRUE(Engine->TranslateText(text, u"", u"EN", u"", answer));
  EXPECT_EQ(answer, u"Hallo");
  ASSERT_TRUE(Engine->ExecComplexAction(answer));
  const auto requests = WithoutContextQuestions(Server.Requests());
  ASSERT_EQ(requests.size(), 2u);
  // Includes the brackets that close the body, so matching it at the very end shows that nothing
  // was cut off or added after the text.
  const std::string task =
      R"({"role":"user","content":)" +
      DocumentedJsonString(u"Translate the following text into English: \"" + text + u"\"") + "}]}";
  const std::string& body = requests[0].Body;
  // Must be fatal: with a shorter body the unsigned subtraction below would wrap and compare would
  // throw std::out_of_range.
  ASSERT_GT(body.size(), task.size());
  // Comparing inside EXPECT_TRUE keeps a failure readable, as only the last 200 bytes are printed
  // and not two very long strings.
  EXPECT_TRUE(body.compare(body.size() - task.size(), task.size(), task) == 0)
      << body.substr(body.size() - 200);
  EXPECT_TRUE(requests[1].Body == body);
}

// A refused request empties the output, even if it held text before, and the server's own error
// text comes back with its JSON escapes resolved.
TEST_F(TranslationTest, FailuresAreThoseOfTheChatRequest) {
  Server.Script(Steps(ReplyStep("/api/chat", 404, R"({"error":"model \"llama3.2\" not found"})")));
  std::u16string answer = u"stale";
  EXPECT_FALSE(Engine->TranslateText(u"one", u"EN", u"DE", u"", answer));
  EXPECT_EQ(answer, u"");
  EXPECT_EQ(Engine->GetLastEngineError(), u"model \"llama3.2\" not found");
}

TEST_F(TranslationTest, LanguageListsAndCapabilities) {
  const std::u16string ids = Engine->SupportedLanguageIDs();
  const std::u16string names = Engine->SupportedLanguageNames();
  // The two lists belong together by position, so an entry added to one needs its partner at the
  // same place in the other. HE stands in the list twice, and so does Hebrew.
  EXPECT_EQ(ids, u"EN,FR,DE,IT,ES,ZH,JA,KO,PT,RU,AR,HE,HI,ID,TH,VI,TR,PL,CS,SK,HU,RO,BG,UK,BE,SR,"
                 u"HR,BS,ME,MK,SL,SQ,EL,FI,ET,LV,LT,DA,NO,SV,IS,FO,KL,GA,GD,CY,BR,CO,GV,LA,GRC,HE,"
                 u"ARAM,SYR,COP,GOT");
  EXPECT_EQ(names,
            u"English,French,German,Italian,Spanish,Chinese,Japanese,Korean,Portuguese,Russian,"
            u"Arabic,Hebrew,Hindi,Indonesian,Thai,Vietnamese,Turkish,Polish,Czech,Slovak,"
            u"Hungarian,Romanian,Bulgarian,Ukrainian,Belarusian,Serbian,Croatian,Bosnian,"
            u"Montenegrin,Macedonian,Slovenian,Albanian,Greek,Finnish,Estonian,Latvian,Lithuanian,"
            u"Danish,Norwegian,Swedish,Icelandic,Faroese,Greenlandic,Irish,Scottish Gaelic,Welsh,"
            u"Breton,Cornish,Manx,Latin,Ancient Greek,Hebrew,Aramaic,Syriac,Coptic,Gothic");
  EXPECT_TRUE(Engine->SupportsGlossaries());
  EXPECT_TRUE(Engine->SupportsIgnoredWords());
  EXPECT_TRUE(Engine->SupportsTranslationModelSelection());
  EXPECT_FALSE(Engine->UpdateGlosaary(u"", u"", u"", u""));
  EXPECT_FALSE(Engine->UpdateGlosaary(u"Main", u"EN", u"DE", u"a=b"));
  // The queries above, including both glossary updates, are answered without asking the server.
  EXPECT_TRUE(Server.Requests().empty());
}

} // namespace
} // namespace kalvor::test

namespace kalvor::test {
namespace {

// Text that was cut off is discarded rather than returned in part. The kind depends on what
// remains without the reasoning: "Hallo W" with "length" is CutOff, but an unclosed <think> block
// with the same reason leaves nothing and is NoReply. Reasoning in its own "thinking" field does
// no harm to the answer beside it.
TEST_F(TranslationTest, AnAnswerCutOffOrWithoutReplyIsNoTranslation) {
  struct TCase {
    const char* Body;
    std::u16string Answer;
    TFailureKind Kind;
  } cases[] = {
      {R"({"message":{"content":"Hallo W"},"done_reason":"length"})", u"",
       TEngineFailureKind::CutOff},
      {R"({"message":{"content":"<think>Let me see"},"done_reason":"length"})", u"",
       TEngineFailureKind::NoReply},
      {R"({"message":{"content":"<think>ok</think>"},"done_reason":"stop"})", u"",
       TEngineFailureKind::NoReply},
      {R"({"message":{"content":"Hallo Welt","thinking":"German, then"},"done_reason":"stop"})",
       u"Hallo Welt", TFailureKind::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Body);
    Restart();
    Server.Script(Steps(ReplyStep("/api/chat", 200, c.Body)));
    std::u16string answer = u"stale";
    // Return value, output, failure kind and error text have to agree: a row of kind None expects
    // true and no error text, any other row false and some text.
    EXPECT_EQ(Engine->TranslateText(u"Hello world", u"EN", u"DE", u"", answer),
              c.Kind == TFailureKind::None);
    EXPECT_EQ(answer, c.Answer);
    EXPECT_EQ(TEnginePeer(*Engine).LastErrorKind(), c.Kind);
    EXPECT_EQ(Engine->GetLastEngineError().empty(), c.Kind == TFailureKind::None);
  }
}

} // namespace
} // namespace kalvor::test
