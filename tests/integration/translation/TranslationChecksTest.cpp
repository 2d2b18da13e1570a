// What a translation checks before the user gets it: the segment's tags come back (one
// corrective turn, else a failure that names the tag), quotes and labels the model added go,
// segments without letters and unknown target languages send nothing, and a large glossary is
// cut to the entries the segment uses.
#include "TranslationSteps.h"
#include "support/EngineFixture.h"

#include "engine/EngineFailureKinds.h"
#include "engine/Text.h"
#include "kalvor/text/translation/GlossaryFilter.h"
#include "support/EnginePeer.h"

#include <optional>

namespace kalvor::test {
namespace {

// Drives TranslateText on a real engine against a server that plays back scripted answers, and
// compares the text, the error and the recorded requests with tables of expected values. The loops
// restart the engine before each row, then script the server, translate, and read the request log
// last, because the number and content of requests often say more than the returned text. The
// engine's peer gives access to internal state such as the error kind and the model list. Expected
// request text is written in its JSON-escaped form, since it is compared with raw bodies.
class TranslationChecksTest : public EngineFixture {};

// The number of answers in a row is also the number of chat requests expected: one answer means
// that the first was accepted, two that a corrective turn was needed. A tag may move, as "<br/>"
// does to the front, but a changed attribute counts as a lost tag.
TEST_F(TranslationChecksTest, TagsComeBackOrTheTranslationFailsSayingWhich) {
  struct TCase {
    const char* Name;
    std::u16string Source;
    // Tag names are accepted both as "<code>" and as a list such as "b, code". Content inside a
    // protected tag has to come back unchanged together with its tags.
    std::u16string IgnoreTags;
    std::vector<std::u16string> Answers; // the first answer, then the corrective turn's
    std::u16string Result;               // empty: the translation fails
    std::u16string Error;                // the failure's text
  } cases[] = {
      {"kept", u"<b>Hello</b> world", u"", {u"<b>Hallo</b> Welt"}, u"<b>Hallo</b> Welt", u""},
      {"moved",
       u"Click <b>here</b> <br/>now",
       u"",
       {u"<br/><b>Hier</b> jetzt klicken"},
       u"<br/><b>Hier</b> jetzt klicken",
       u""},
      {"protected span moved",
       u"Run <code lang=\"sh\">make all</code> first",
       u"<code>",
       {u"Zuerst <code lang=\"sh\">make all</code> ausf\u00FChren"},
       u"Zuerst <code lang=\"sh\">make all</code> ausf\u00FChren",
       u""},
      {"dropped, fixed by the corrective turn",
       u"<b>Hello</b> world",
       u"",
       {u"Hallo Welt", u"<b>Hallo</b> Welt"},
       u"<b>Hallo</b> Welt",
       u""},
      {"attribute changed twice",
       u"<a href=\"x\">link</a>",
       u"",
       {u"<a href=\"y\">Link</a>", u"<a href=\"y\">Link</a>"},
       u"",
       u"The translation lost or changed the tag \"<a href=\"x\">\" of the text."},
      {"closing tag dropped twice",
       u"<i>one</i> two",
       u"",
       {u"<i>eins zwei", u"<i>eins zwei"},
       u"",
       u"The translation lost or changed the tag \"</i>\" of the text."},
      {"added twice",
       u"Hello",
       u"",
       {u"<i>Hallo</i>", u"<i>Hallo</i>"},
       u"",
       u"The translation adds the tag \"<i>\", which the text does not have."},
      {"protected content translated twice",
       u"Call <code>open()</code> now",
       u"b, code",
       {u"<code>oeffnen()</code> jetzt aufrufen", u"<code>oeffnen()</code> aufrufen"},
       u"",
       u"The translation lost or changed the protected text \"<code>open()</code>\"."},
      {"a protected span twice in the source, once in the answer",
       u"<x/> a <x/>",
       u"x",
       {u"<x/> b", u"<x/> b"},
       u"",
       u"The translation lost or changed the protected text \"<x/>\"."},
      {"text that only looks like a tag",
       u"if a < b and c > d, <3 or < b>",
       u"",
       {u"wenn a < b und c > d, <3"},
       u"wenn a < b und c > d, <3",
       u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    // Builds a JSON array of answers. The length exceeds 1 as soon as something follows the
    // opening bracket, so the comma goes before the second answer but not before the first.
    std::string steps = "[";
    for (const auto& answer : c.Answers)
      steps += (steps.size() > 1 ? "," : "") + ChatAnswer(answer);
    Server.Script(steps + "]");
    // Starting from a non-empty text makes the failing rows prove that the call empties the output
    // instead of leaving it alone.
    std::u16string out = u"stale";
    EXPECT_EQ(Engine->TranslateText(c.Source, u"EN", u"DE", u"IgnoreTags=" + c.IgnoreTags, out),
              !c.Result.empty());
    EXPECT_EQ(out, c.Result);
    EXPECT_EQ(Engine->GetLastEngineError(), c.Error);
    // Lost tags, added tags and changed protected text share one failure kind; only the error text
    // tells them apart.
    EXPECT_EQ(TEnginePeer(*Engine).LastErrorKind(),
              c.Result.empty() ? TEngineFailureKind::LostTags : TFailureKind::None);
    const auto chats = ChatRequests(Server.Requests());
    // Stops the case here on a wrong count, because the checks below depend on how many turns took
    // place.
    ASSERT_EQ(chats.size(), c.Answers.size());
    // The action left for a later execution is the translation without the corrective turn.
    EXPECT_EQ(TEnginePeer(*Engine).ComplexAction().Messages.size(), c.IgnoreTags.empty() ? 4u : 5u);
    if (chats.size() == 2) {
      // The corrective turn: the same conversation, the answer, then what went wrong.
      const std::string& first = chats[0].Body;
      const std::string& second = chats[1].Body;
      // The first body ends in "]}", which closes the message list and the request. Without those
      // two characters it must be an exact prefix of the second body, so the corrective turn only
      // appends messages. The assertion also makes sure that the cut on the next line falls at the
      // right place.
      ASSERT_EQ(second.rfind(first.substr(0, first.size() - 2), 0), 0u) << second;
      const std::string turn = second.substr(first.size() - 2);
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // The model's faulty answer is sent back as it was given, followed by the complaint as a
      // user message.
      EXPECT_EQ(turn.rfind(R"(,{"role":"assistant","content":)" + JsonText(Narrow(c.Answers[0])) +
                               R"(},{"role":"user","content":"Your translation )",
                           0),
                0u)
          << turn;
    }
  }
}

// One dropped pair gives two problems, the opening and the closing tag, and both appear in one
// message in source order. The expected text runs to the end of the request, so nothing may follow
// the complaint.
TEST_F(TranslationChecksTest, TheCorrectiveTurnNamesWhatWentWrong) {
  Server.Script("[" + ChatAnswer(u"Hallo Welt") + "," + ChatAnswer(u"<b>Hallo</b> Welt") + "]");
  std::u16string out;
  ASSERT_TRUE(Engine->TranslateText(u"<b>Hello</b> world", u"EN", u"DE", u"", out));
  const auto chats = ChatRequests(Server.Requests());
  ASSERT_EQ(chats.size(), 2u);
  EXPECT_NE(
      chats[1].Body.find(
          R"({"role":"user","content":"Your translation lost or changed the tag \"<b>\" and )"
          R"(lost or changed the tag \"</b>\". Translate the text again with every tag exactly as it stands in the text, and )"
          R"(output only the translation."}]})"),
      std::string::npos)
      << chats[1].Body;
}

// Every row succeeds on its first answer, so this cleaning never costs a corrective turn. What is
// removed depends on the source as well as on the answer: quotes stay when the source is quoted,
// and a label line stays when the source has one of its own.
TEST_F(TranslationChecksTest, QuotesAndLabelsTheModelAddedGo) {
  struct TCase {
    std::u16string Source;
    std::u16string Answer;
    // Blanks outside the removed part survive: " “Hallo Welt” \n" becomes " Hallo Welt \n", and
    // the two blanks after "German:\r\n" stay. Quotes go only if one pair encloses the whole
    // answer, so two quoted parts with text between them are kept. In the last row the would-be
    // label line is 93 characters long and is left as text.
    std::u16string Result;
  } cases[] = {
      // Removed.
      {u"Hello world", u"\"Hallo Welt\"", u"Hallo Welt"},
      {u"Hello world", u" \u201CHallo Welt\u201D \n", u" Hallo Welt \n"},
      {u"Hello", u"\u201EHallo\u201C", u"Hallo"},
      {u"Hello", u"\u00ABBonjour\u00BB", u"Bonjour"},
      {u"Hello", u"\u00BBHallo\u00AB", u"Hallo"},
      {u"Hello", u"\u300C\u3053\u3093\u306B\u3061\u306F\u300D", u"\u3053\u3093\u306B\u3061\u306F"},
      {u"Hello world", u"Here is the translation:\n\nHallo Welt", u"Hallo Welt"},
      {u"Hello world", u"German:\r\n  Hallo Welt", u"  Hallo Welt"},
      {u"Hello world", u"Translated text (German):\n\"Hallo Welt\"", u"Hallo Welt"},
      // A label on the line of a quoted answer.
      {u"Good morning", u"German translation: \"Guten Morgen\"", u"Guten Morgen"},
      {u"Good morning", u"Translation:\u201EGuten Morgen\u201C \n", u"Guten Morgen \n"},
      {u"Good morning", u"German: \"Guten Morgen\"", u"Guten Morgen"},
      {u"\"Good morning\"", u"German translation: \"Guten Morgen\"", u"\"Guten Morgen\""},
      // Kept.
      {u"Hello world", u"\"Hallo\" sagte er \"Welt\"", u"\"Hallo\" sagte er \"Welt\""},
      {u"\"Hello\"", u"\"Hallo\"", u"\"Hallo\""},
      {u"Hello", u"\"Hallo", u"\"Hallo"},
      {u"Hello", u"\u201CHallo\u201D und \u201CWelt\u201D",
       u"\u201CHallo\u201D und \u201CWelt\u201D"},
      {u"Note: hello", u"Achtung: Hallo", u"Achtung: Hallo"},
      {u"Hello world", u"Hallo Welt:\nmehr", u"Hallo Welt:\nmehr"},
      {u"Say it", u"Er sagt: \"Hallo\"", u"Er sagt: \"Hallo\""},
      {u"German word: \"Hallo\"", u"German word: \"Hallo\"", u"German word: \"Hallo\""},
      {u"Say it", u"Translation: \"Hallo\" und \"Welt\"", u"Translation: \"Hallo\" und \"Welt\""},
      {u"Say it", u"Translation: \"Hallo\"\nmehr", u"Translation: \"Hallo\"\nmehr"},
      {u"Say it", u"Translation: \"Hallo\" sagt er", u"Translation: \"Hallo\" sagt er"},
      {u"Note:\nhello", u"Translation:\nHallo", u"Translation:\nHallo"},
      {u"Hello", std::u16string(80, u'x') + u" translation:\nHallo",
       std::u16string(80, u'x') + u" translation:\nHallo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Answer));
    Restart();
    Server.Script(Steps(ChatAnswer(c.Answer)));
    std::u16string out;
    EXPECT_TRUE(Engine->TranslateText(c.Source, u"EN", u"DE", u"", out))
        << Narrow(Engine->GetLastEngineError());
    EXPECT_EQ(out, c.Result);
  }
}

// Letters decide, not characters: digits, punctuation, symbols, tag attributes and protected
// content do not count. One letter outside them is enough to send the segment, in whatever script.
TEST_F(TranslationChecksTest, SegmentsWithoutLettersAreTheirOwnTranslation) {
  struct TCase {
    std::u16string Source;
    std::u16string IgnoreTags;
    bool Sent;
  } cases[] = {
      {u"", u"", false},
      {u"  \r\n\t", u"", false},
      {u"42 %, 3.5 \u20AC \u2013 \u2026!", u"", false},
      {u"\u0661\u0662\u0663", u"", false}, // Arabic-Indic digits
      {u"<b></b><br/>", u"", false},
      {u"<img src=\"a.png\" alt=\"Logo\"/> 2024", u"", false}, // attributes are no text
      {u"<code>x = 1</code> :", u"code", false},               // protected content
      {u"\U0001F600", u"", false},                             // an emoji is a symbol
      {u"a", u"", true},
      {u"\u00E9", u"", true},
      {u"\u65E5\u672C", u"", true},
      {u"\U0001D49C", u"", true}, // a letter beyond the first plane
      {u"<b>x</b>", u"", true},
      {u"<code>x</code> y", u"code", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Source));
    Restart();
    // The scripted answer repeats the source, so the output is the same whether or not the server
    // was asked. Only the request log can tell the two apart.
    Server.Script(Steps(ChatAnswer(c.Source)));
    std::u16string out = u"stale";
    EXPECT_TRUE(Engine->TranslateText(c.Source, u"EN", u"DE", u"IgnoreTags=" + c.IgnoreTags, out))
        << Narrow(Engine->GetLastEngineError());
    EXPECT_EQ(out, c.Source);
    // Looks at the whole log and not just at the chats, so a skipped segment must cause no request
    // of another sort either.
    EXPECT_EQ(Server.Requests().empty(), !c.Sent);
  }
}

// No answer is scripted here, because the target has to be rejected before the server is involved.
TEST_F(TranslationChecksTest, AnUnknownTargetLanguageFailsBeforeAnythingIsSent) {
  struct TCase {
    std::u16string To;
    // The code as the message shows it. A long one is cut so that it cannot flood the error text:
    // 100 characters become the first 40 and an ellipsis.
    std::u16string Quoted;
  } cases[] = {
      {u"xx", u"xx"},
      {u"", u""},
      {u"-DE", u"-DE"},
      {std::u16string(100, u'q'), std::u16string(40, u'q') + u"\u2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.To));
    Restart();
    std::u16string out = u"stale";
    EXPECT_FALSE(Engine->TranslateText(u"Hello", u"EN", c.To, u"", out));
    EXPECT_EQ(out, u"");
    EXPECT_EQ(TEnginePeer(*Engine).LastErrorKind(), TEngineFailureKind::UnknownLanguage);
    EXPECT_EQ(Engine->GetLastEngineError(),
              u"The target language code \"" + c.Quoted +
                  u"\" names no language this engine knows; choose another target language.");
    EXPECT_TRUE(Server.Requests().empty());
  }
}

// A requested name without a tag has to find its tagged entry and not a similar neighbour:
// "qwen2.5-coder" gives "qwen2.5-coder:7b" although "qwen2.5:7b" is listed first. With no such
// entry a listed model stands in, and it need not be the first: "phi3" ends up at
// "llama3.1:latest", past "codellama:latest".
TEST_F(TranslationChecksTest, TheModelAskedForIsTheModelUsed) {
  struct TCase {
    const char* Listed; // the server's models, in its order
    const char16_t* Requested;
    const char* Sent;
  } cases[] = {
      {R"(["mistral-nemo:latest","llama3:latest","llama3.2:1b"])", u"llama3.2", "llama3.2:1b"},
      {R"(["qwen2.5:7b","qwen2.5-coder:7b"])", u"qwen2.5-coder", "qwen2.5-coder:7b"},
      {R"(["llama3:latest","llama3.2:latest"])", u"my-llama3.2", "llama3.2:latest"},
      {R"(["codellama:latest","llama3.1:latest"])", u"phi3", "llama3.1:latest"},
      {R"(["llama3.2:latest"])", u"llama3.2", "llama3.2:latest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Listed);
    Restart();
    Server.Reset(c.Listed);
    // The list has to be loaded after the server was given its models and before the translation,
    // or the choice would not be made from this row's list.
    ASSERT_TRUE(TEnginePeer(*Engine).FillModels(true));
    std::u16string out;
    ASSERT_TRUE(
        Engine->TranslateText(u"Hello", u"EN", u"DE", std::u16string(u"Model=") + c.Requested, out))
        << Narrow(Engine->GetLastEngineError());
    const auto chats = ChatRequests(Server.Requests());
    ASSERT_EQ(chats.size(), 1u);
    // The closing quote belongs to the expected prefix, so a longer model name that merely begins
    // the same way does not pass.
    EXPECT_EQ(chats[0].Body.rfind(std::string(R"({"model":")") + c.Sent + "\"", 0), 0u)
        << chats[0].Body;
  }
}

// The message lists entries in glossary order, not in the order of the segment: "Das HAUS" comes
// first in the segment, but "Haus=house" is third in the list. If no entry of a large glossary
// matches, the whole message is left out.
TEST_F(TranslationChecksTest, ALargeGlossarySendsWhatTheSegmentUses) {
  std::u16string large;
  for (int i = 0; i < 2000; ++i)
    large += u"term" + IntToText(i) + u"=Wort" + IntToText(i) + u";";
  // Terms before the first "," or "=", found without regard to case.
  const std::u16string used = u"\u00C4rger,trouble;" + large + u"Haus=house;Baum, tree=x";
  std::u16string whole;
  std::string wholeMessage;
  // Fills the glossary exactly to the limit up to which it is sent uncut, which is why "Hello"
  // gets all entries although it uses none. The backslash and "r" between them are the JSON escape
  // of the carriage return that separates entries in the request.
  for (size_t i = 0; i < kWholeGlossaryEntries; ++i) {
    whole += u"w" + IntToText(static_cast<long long>(i)) + u"=x;";
    wholeMessage += (i ? "\\r" : "") + std::string("w") + std::to_string(i) + "=x";
  }
  struct TCase {
    const char* Name;
    std::u16string Glossary;
    std::u16string Segment;
    std::optional<std::string> Message; // the glossary message's list; none: no message
  } cases[] = {
      {"2,000 entries, four used", used, u"Das HAUS, der baum und der \u00E4rger; term7.",
       "\\u00C4rger,trouble\\rterm7=Wort7\\rHaus=house\\rBaum, tree=x"},
      {"2,000 entries, none used", large, u"Hello", std::nullopt},
      {"50 entries go whole", whole, u"Hello", wholeMessage},
      {"a small glossary goes whole", u"a=b;c=d", u"Hello", "a=b\\rc=d"},
  };
  // Begins with the quote that opens the JSON string but has no closing one, because the list
  // follows directly in the same string.
  const std::string intro = R"("If a word is present in the following comma separated list, )"
                            R"(then take the translation value from the list: )";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    Server.Script(Steps(ChatAnswer(u"ok")));
    std::u16string out;
    ASSERT_TRUE(Engine->TranslateText(c.Segment, u"EN", u"DE", u"GlosarryDict=" + c.Glossary, out));
    const std::string body = LastRequest().Body;
    const size_t at = body.find(intro);
    // Without an expected message there is no list to cut out, so the row ends after checking that
    // the introduction is absent.
    if (!c.Message) {
      EXPECT_EQ(at, std::string::npos) << body;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << body;
    const size_t start = at + intro.size();
    // The list runs up to the next quote, which closes the JSON string. This works as long as no
    // entry in the table contains a quote itself.
    EXPECT_EQ(body.substr(start, body.find('"', start) - start), *c.Message);
  }
}

} // namespace
} // namespace kalvor::test
