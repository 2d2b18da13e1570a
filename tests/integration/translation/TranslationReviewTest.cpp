// The checks a reviewer makes on a translation, against the scripted server: placeholders and
// numbers come back, the answer is written in the target's script and holds a translation at
// all, and one corrective turn names everything that went wrong before the translation fails.
#include "TranslationSteps.h"
#include "support/EngineFixture.h"

#include "engine/EngineFailureKinds.h"
#include "engine/Text.h"
#include "support/EnginePeer.h"

namespace kalvor::test {
namespace {

// Feeds scripted answers to the engine and checks which are accepted, which are repaired by a
// second request and which make the translation fail. Most tests only fill a table of cases and
// hand it to the fixture's shared loop, which compares output, failure kind, error text and number
// of requests. The last two tests run the engine directly, because they compare the wording of the
// corrective message itself. Small helpers build the expected error texts, so a changed wording
// has to be changed there and in the raw corrective messages.
struct TReviewCase {
  const char* Name;
  std::u16string Source;
  std::u16string To;
  std::vector<std::u16string> Answers; // the first answer, then the corrective turn's
  std::u16string Result;               // empty: the translation fails
  // Rows that succeed leave this and the error text out. Aggregate initialization then gives them
  // default values, and the loop reads them only when the expected result is empty.
  TFailureKind Kind;                   // of the failure
  std::u16string Error;                // the failure's text
};

class TranslationReviewTest : public EngineFixture {
protected:
  // Taking the array by reference lets the compiler deduce its length, so tables of different
  // sizes need no count. Each row runs on a restarted engine, so its error state and requests are
  // its own.
  template <size_t N> void Review(const TReviewCase (&ACases)[N]) {
    for (const auto& c : ACases) {
      SCOPED_TRACE(c.Name);
      Restart();
      // The list may be empty: then no chat request is expected, and the source has to come back
      // without the server's help.
      Server.Script(ChatAnswers(c.Answers));
      // A failed translation has to clear this text, since its row expects an empty result.
      std::u16string out = u"stale";
      const bool ok = Engine->TranslateText(c.Source, u"EN", c.To, u"", out);
      EXPECT_EQ(ok, !c.Result.empty()) << Narrow(Engine->GetLastEngineError());
      EXPECT_EQ(out, c.Result);
      EXPECT_EQ(TEnginePeer(*Engine).LastErrorKind(),
                c.Result.empty() ? c.Kind : TFailureKind::None);
      // After a successful corrective turn the error must be empty as well; the problem found in
      // the first answer may not linger.
      EXPECT_EQ(Engine->GetLastEngineError(), c.Result.empty() ? c.Error : u"");
      // A corrective turn only when the first answer failed a check, and never a third request.
      EXPECT_EQ(ChatRequests(Server.Requests()).size(), c.Answers.size());
    }
  }
};

// Covers lost, changed and added placeholders alike; the two helpers below supply the texts that
// differ.
constexpr TFailureKind kPlaceholders = TEngineFailureKind::BadPlaceholders;

// The placeholder is quoted as the source spells it, not as the answer does: for "{Name}" in place
// of "{name}" the message shows "{name}".
std::u16string LostPlaceholder(const std::u16string& AText) {
  return u"The translation lost or changed the placeholder \"" + AText + u"\" of the text.";
}

// Expected only where nothing of the source is missing. It also applies to a placeholder the
// source does have, when the answer repeats it too often.
std::u16string AddedPlaceholder(const std::u16string& AText) {
  return u"The translation adds the placeholder \"" + AText + u"\", which the text does not have.";
}

// Takes the number in its source spelling, separators included, so "1,000.50" is not shown in a
// normalized form.
std::u16string LostNumber(const std::u16string& AText) {
  return u"The translation lost or changed the number \"" + AText + u"\" of the text.";
}

// Takes the English name of the language, as in "Traditional Chinese" for "zh-TW", and not the
// code passed to the engine.
std::u16string NotWrittenIn(const std::u16string& ALanguage) {
  return u"The answer is not written in " + ALanguage +
         u"; the model may have left the text untranslated.";
}

const std::u16string kNoTranslation =
    u"The model's answer holds no translation: it has no letter of any language.";

// Placeholders are compared by exact spelling and by count, but not by position, so "%d von %s" is
// a good answer for "%s of %d".
TEST_F(TranslationReviewTest, PlaceholdersComeBackSpelledExactly) {
  // One text with many printf, Qt, .NET, brace and shell forms. The source and the answer share
  // it, so the row passes only if the engine finds the same placeholders on both sides, whatever
  // words surround them.
  const std::u16string every = u"%s %d %i %u %f %F %e %E %g %G %x %X %o %c %p %5d %-10.2f %+d "
                               u"%#x %05.1f %.3s %hd %ld %lld %zu %1$s %2$-8d %(country)s "
                               u"%(n)d %(v)i %(r)f %1 %12 {0} {0:N2} {0,-10} {1,5:C} {name} "
                               u"{user.name} {_x} {{count}} ${HOME} ${app_dir}";
  // A respelled placeholder is both missing and added, and the error names the missing one:
  // "{{user}}" answered by "{user}" reports "{{user}}" as lost. Counts matter too: two "%s" in the
  // source and one in the answer is a loss, while a second "${HOME}" is an addition. Percent signs
  // in plain text, as in "50% off", may be respaced freely.
  const TReviewCase cases[] = {
      {"kept",
       u"Delete %1$s files?",
       u"DE",
       {u"%1$s Dateien l\u00F6schen?"},
       u"%1$s Dateien l\u00F6schen?"},
      {"moved", u"%s of %d", u"DE", {u"%d von %s"}, u"%d von %s"},
      {"every form",
       u"Text " + every,
       u"DE",
       {u"Wort " + every + u" Ende"},
       u"Wort " + every + u" Ende"},
      {"percent signs that are text",
       u"50% off, 100 %, 3%w and 100%",
       u"DE",
       {u"50 % Rabatt, 100 Prozent, 3%w und 100 %"},
       u"50 % Rabatt, 100 Prozent, 3%w und 100 %"},
      {"a doubled percent sign is text", u"Rate: 5%%d", u"DE", {u"Satz: 5%%d"}, u"Satz: 5%%d"},
      {"lost, fixed by the corrective turn",
       u"Hello %s",
       u"DE",
       {u"Hallo", u"Hallo %s"},
       u"Hallo %s"},
      {"printf position respelled",
       u"Delete %1$s files?",
       u"DE",
       {u"% 1s Dateien l\u00F6schen?", u"% 1s Dateien l\u00F6schen?"},
       u"",
       kPlaceholders,
       LostPlaceholder(u"%1$s")},
      {"name respelled",
       u"Hello {name}",
       u"DE",
       {u"Hallo {Name}", u"Hallo {Name}"},
       u"",
       kPlaceholders,
       LostPlaceholder(u"{name}")},
      {"named printf form translated",
       u"Visit %(country)s",
       u"DE",
       {u"Besuche %(country)ama", u"Besuche %(country)ama"},
       u"",
       kPlaceholders,
       LostPlaceholder(u"%(country)s")},
      {"Qt number turned around",
       u"Progress %1",
       u"DE",
       {u"Fortschritt 1%", u"Fortschritt 1%"},
       u"",
       kPlaceholders,
       LostPlaceholder(u"%1")},
      {"the longer form counts",
       u"Width %1s",
       u"DE",
       {u"Breite %1 s", u"Breite %1 s"},
       u"",
       kPlaceholders,
       LostPlaceholder(u"%1s")},
      {"double braces are one placeholder",
       u"Hi {{user}}",
       u"DE",
       {u"Hallo {user}", u"Hallo {user}"},
       u"",
       kPlaceholders,
       LostPlaceholder(u"{{user}}")},
      {".NET format changed",
       u"Total {0:N2}",
       u"DE",
       {u"Summe {0:N0}", u"Summe {0:N0}"},
       u"",
       kPlaceholders,
       LostPlaceholder(u"{0:N2}")},
      {"fewer than in the source",
       u"%s and %s",
       u"DE",
       {u"%s und", u"%s und"},
       u"",
       kPlaceholders,
       LostPlaceholder(u"%s")},
      {"added",
       u"Hello",
       u"DE",
       {u"Hallo {0}", u"Hallo {0}"},
       u"",
       kPlaceholders,
       AddedPlaceholder(u"{0}")},
      {"added once more",
       u"Path ${HOME}",
       u"DE",
       {u"Pfad ${HOME} ${HOME}", u"${HOME} ${HOME}"},
       u"",
       kPlaceholders,
       AddedPlaceholder(u"${HOME}")},
  };
  Review(cases);
}

// Numbers are matched across notations, so separators and digit scripts may change with the
// language. Only numbers of the source are demanded: "1 Datei" for "one file" passes although the
// figure is new.
TEST_F(TranslationReviewTest, NumbersComeBackByTheirValue) {
  constexpr TFailureKind kNumbers = TEngineFailureKind::ChangedNumbers;
  // "1,000.50" matches "1.000,50", and "3.000" matches "3000". A blank joins digits only into
  // groups of thousands, so "42 8" stays two numbers and "428" does not replace them. "1.000,5"
  // does not match "1,000.50", so the dropped final zero counts as a change. Repeats are counted:
  // "2 by 2" needs the figure twice.
  const TReviewCase cases[] = {
      {"localized separators",
       u"It costs 1,000.50 or 2,5 and 3.000",
       u"DE",
       {u"Es kostet 1.000,50 oder 2.5 und 3000"},
       u"Es kostet 1.000,50 oder 2.5 und 3000"},
      {"thousands groups with blanks and apostrophes",
       u"Pay 1000000 and 25000 and 7000 now",
       u"DE",
       {u"Zahle 1 000 000 und 25\u2019000 und 7\u202F000 jetzt"},
       u"Zahle 1 000 000 und 25\u2019000 und 7\u202F000 jetzt"},
      {"more group separators",
       u"Pay 1000 or 2000 or 3000",
       u"DE",
       {u"Zahle 1\u00A0000 oder 2'000 oder 3\u2009000"},
       u"Zahle 1\u00A0000 oder 2'000 oder 3\u2009000"},
      {"digits of another script",
       u"42 files, 2024",
       u"AR",
       {u"\u0664\u0662 \u0645\u0644\u0641\u060C \u0662\u0660\u0662\u0664"},
       u"\u0664\u0662 \u0645\u0644\u0641\u060C \u0662\u0660\u0662\u0664"},
      {"Devanagari digits",
       u"Room 15",
       u"HI",
       {u"\u0915\u092E\u0930\u093E \u0967\u096B"},
       u"\u0915\u092E\u0930\u093E \u0967\u096B"},
      {"a word written as a figure", u"one file", u"DE", {u"1 Datei"}, u"1 Datei"},
      {"digits in placeholders and tags do not count",
       u"Item {0} of %2 <x id=\"5\">now</x>",
       u"DE",
       {u"Element {0} von %2 <x id=\"5\">jetzt</x>"},
       u"Element {0} von %2 <x id=\"5\">jetzt</x>"},
      {"dropped, fixed by the corrective turn",
       u"3 apples",
       u"DE",
       {u"\u00C4pfel", u"3 \u00C4pfel"},
       u"3 \u00C4pfel"},
      {"changed",
       u"Pay 100 now",
       u"DE",
       {u"Zahle 1000 jetzt", u"Zahle 1000 jetzt"},
       u"",
       kNumbers,
       LostNumber(u"100")},
      {"a blank before a single digit parts two numbers",
       u"Rooms 42 8",
       u"DE",
       {u"Zimmer 428", u"Zimmer 428"},
       u"",
       kNumbers,
       LostNumber(u"42")},
      {"less often than in the source",
       u"2 by 2",
       u"DE",
       {u"2 mal zwei", u"2 mal zwei"},
       u"",
       kNumbers,
       LostNumber(u"2")},
      {"quoted as written in the source",
       u"Total 1,000.50 EUR",
       u"DE",
       {u"Summe 1.000,5 EUR", u"Summe 1000,5 EUR"},
       u"",
       kNumbers,
       LostNumber(u"1,000.50")},
  };
  Review(cases);
}

// An answer may mix scripts: the Russian row contains "Hello" and still passes, because letters of
// the target's script are present. Languages with several scripts accept any of them alone, such
// as Japanese in katakana only or in kanji only.
TEST_F(TranslationReviewTest, TheAnswerIsWrittenInTheTargetsScript) {
  struct TScriptCase {
    const char16_t* To;
    // The name expected in the error text. It belongs to the language, so "JA" and "ja" lead to
    // the same one.
    const char16_t* Name;
    const char16_t* Translation;
  } scripts[] = {
      {u"JA", u"Japanese", u"\u3053\u3093\u306B\u3061\u306F\u4E16\u754C"},
      {u"ja", u"Japanese", u"\u30CF\u30ED\u30FC"},                     // katakana only
      {u"JA", u"Japanese", u"\u4E16\u754C"},                           // kanji only
      {u"KO", u"Korean", u"\uC548\uB155 \uC138\uACC4"},                // hangul
      {u"KO", u"Korean", u"\u4E16\u754C"},                             // hanja
      {u"ZH", u"Chinese", u"\u4F60\u597D\u4E16\u754C"},                //
      {u"zh-TW", u"Traditional Chinese", u"\u4F60\u597D\u4E16\u754C"}, //
      {u"RU", u"Russian", u"\u041F\u0440\u0438\u0432\u0435\u0442 Hello"},
      {u"UK", u"Ukrainian", u"\u041F\u0440\u0438\u0432\u0456\u0442"},
      {u"BG", u"Bulgarian", u"\u0417\u0434\u0440\u0430\u0432\u0435\u0439"},
      {u"BE", u"Belarusian", u"\u041F\u0440\u044B\u0432\u0456\u0442\u0430\u043D\u043D\u0435"},
      {u"MK", u"Macedonian", u"\u0417\u0434\u0440\u0430\u0432\u043E"},
      {u"EL", u"Greek", u"\u0393\u03B5\u03B9\u03B1"},
      {u"AR", u"Arabic", u"\u0645\u0631\u062D\u0628\u0627"},
      {u"HE", u"Hebrew", u"\u05E9\u05DC\u05D5\u05DD"},
      {u"HI", u"Hindi", u"\u0928\u092E\u0938\u094D\u0924\u0947"},
      {u"TH", u"Thai", u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35"},
  };
  for (const auto& s : scripts) {
    SCOPED_TRACE(Narrow(s.To) + " " + Narrow(s.Translation));
    // Three rows for each translation: accepted at once, accepted after the source came back
    // untranslated, and rejected after two Latin answers. "Hallo Welt" shows that the check looks
    // at the script and not at whether the answer equals the source.
    const TReviewCase cases[] = {
        {"translated", u"Hello world", s.To, {s.Translation}, s.Translation},
        {"untranslated, fixed by the corrective turn",
         u"Hello world",
         s.To,
         {u"Hello world", s.Translation},
         s.Translation},
        {"untranslated",
         u"Hello world",
         s.To,
         {u"Hello world", u"Hallo Welt"},
         u"",
         TEngineFailureKind::WrongScript,
         NotWrittenIn(s.Name)},
    };
    Review(cases);
  }
  // The letters of placeholders do not count.
  const TReviewCase placeholders[] = {
      {"the target's script only in a placeholder",
       u"Hello {\u540D\u524D}",
       u"JA",
       {u"Hello {\u540D\u524D}", u"Hi {\u540D\u524D}"},
       u"",
       TEngineFailureKind::WrongScript,
       NotWrittenIn(u"Japanese")},
  };
  // The placeholder comes back intact in both answers, so the placeholder check has nothing to
  // report and the script check alone decides. The Japanese characters inside the braces must not
  // make "Hello" count as Japanese.
  Review(placeholders);
  // Targets written in Latin, in more than one script, or only by scholars are not checked.
  for (const char16_t* to : {u"DE", u"SR", u"sr-Cyrl", u"sr-Latn", u"GRC", u"COP", u"GOT", u"SYR",
                             u"ARAM", u"TR", u"VI"}) {
    SCOPED_TRACE(Narrow(to));
    // The answer equals the source and is still accepted with a single request, which shows that
    // no script check ran for this target.
    const TReviewCase cases[] = {
        {"unchecked", u"Hello world", to, {u"Hello world"}, u"Hello world"}};
    Review(cases);
  }
}

// Letters are looked for after labels and quotes have been removed and outside placeholders.
// "Translation:" and "{name}" therefore hold no translation, although both contain letters.
TEST_F(TranslationReviewTest, AnAnswerWithNoLetterIsNoTranslation) {
  // This is the failure for an answer without a translation, not the value that stands for
  // success, which is TFailureKind::None.
  constexpr TFailureKind kNone = TEngineFailureKind::NoTranslation;
  // Both answers of a failing row are empty in different ways, such as straight and curly quotes,
  // so the second is checked as thoroughly as the first. The last row has no answers, because a
  // source made only of placeholders is returned without a request.
  const TReviewCase cases[] = {
      {"blanks", u"Hello", u"DE", {u"   \n", u" "}, u"", kNone, kNoTranslation},
      {"a bare label",
       u"Hello",
       u"DE",
       {u"Translation:", u"Translation:\n"},
       u"",
       kNone,
       kNoTranslation},
      {"a label and blank lines",
       u"Hello",
       u"DE",
       {u"Here is the translation:\n\n", u"German:\n  \n"},
       u"",
       kNone,
       kNoTranslation},
      {"empty quotes", u"Hello", u"DE", {u"\"\"", u"\u201C\u201D"}, u"", kNone, kNoTranslation},
      {"a label and empty quotes",
       u"Hello",
       u"DE",
       {u"German translation: \"\"", u"Translation: \"\""},
       u"",
       kNone,
       kNoTranslation},
      {"only the placeholder",
       u"Hello {name}",
       u"DE",
       {u"{name}", u"{name}"},
       u"",
       kNone,
       kNoTranslation},
      {"empty quotes, fixed by the corrective turn",
       u"Hello",
       u"DE",
       {u"\"\"", u"Hallo"},
       u"Hallo"},
      {"a bare label, fixed by the corrective turn",
       u"Hello",
       u"DE",
       {u"Translation:", u"Hallo"},
       u"Hallo"},
      // Nothing to translate outside placeholders: the segment is its own translation.
      {"a segment of placeholders only", u"%s {0} %1", u"DE", {}, u"%s {0} %1"},
  };
  Review(cases);
}

// Problems are listed in a fixed order: tags, placeholders, numbers, then the script. Semicolons
// separate them, with "and" before the last. The closing instruction depends on what failed: a
// single kind gets its own sentence, while a mixture gets one that covers tags, protected parts,
// placeholders and numbers and names the target language.
TEST_F(TranslationReviewTest, OneCorrectiveTurnNamesEverythingThatWentWrong) {
  struct TCase {
    const char* Name;
    std::u16string Source;
    std::u16string To;
    std::u16string Answer;
    // Written with JSON escapes, so quotes appear as a backslash and a quote, because it is
    // searched for in the raw request body.
    std::string Turn;     // the corrective message, as sent
    std::u16string Fixed; // the corrective turn's answer
  } cases[] = {
      {"tags, placeholders and numbers", u"<b>%s</b> has 3 files", u"DE", u"%d hat Dateien",
       R"(Your translation lost or changed the tag \"<b>\"; lost or changed the tag \"</b>\"; )"
       R"(lost or changed the placeholder \"%s\"; adds the placeholder \"%d\", which the text )"
       R"(does not have and lost or changed the number \"3\". Translate the text again into )"
       R"(German, with every tag, protected part, placeholder and number exactly as it stands in )"
       R"(the text, and output only the translation.)",
       u"<b>%s</b> hat 3 Dateien"},
      {"a number and the script", u"3 files", u"JA", u"files",
       R"(Your translation lost or changed the number \"3\" and is not written in Japanese. )"
       R"(Translate the text again into Japanese, with every tag, protected part, placeholder )"
       R"(and number exactly as it stands in the text, and output only the translation.)",
       u"3 \u30D5\u30A1\u30A4\u30EB"},
      {"the script", u"Hello", u"RU", u"Hello",
       R"(Your translation is not written in Russian. Translate the text into Russian, and )"
       R"(output only the translation.)",
       u"\u041F\u0440\u0438\u0432\u0435\u0442"},
      {"placeholders", u"Hello %s", u"DE", u"Hallo",
       R"(Your translation lost or changed the placeholder \"%s\". Translate the text again )"
       R"(with exactly the placeholders of the text, each spelled as it stands, and output only )"
       R"(the translation.)",
       u"Hallo %s"},
      {"numbers", u"7 days", u"DE", u"Tage",
       R"(Your translation lost or changed the number \"7\". Translate the text again with every )"
       R"(number of the text, and output only the translation.)",
       u"7 Tage"},
      {"no letter", u"Hello", u"DE", u"  ",
       R"(Your translation holds no translation. Translate the text into German, and output only )"
       R"(the translation.)",
       u"Hallo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    // The second answer has to pass every check, otherwise the translation fails even if the
    // corrective message was worded correctly.
    Server.Script(ChatAnswers({c.Answer, c.Fixed}));
    std::u16string out;
    EXPECT_TRUE(Engine->TranslateText(c.Source, u"EN", c.To, u"", out))
        << Narrow(Engine->GetLastEngineError());
    const auto chats = ChatRequests(Server.Requests());
    ASSERT_EQ(chats.size(), 2u);
    // The pattern covers the end of the request: the first answer unaltered, even when it is only
    // two blanks, then the full corrective message and the closing brackets. Text before or after
    // the expected complaint would make the search fail.
    EXPECT_NE(chats[1].Body.find(R"({"role":"assistant","content":)" + JsonText(Narrow(c.Answer)) +
                                 R"(},{"role":"user","content":")" + c.Turn + R"("}]})"),
              std::string::npos)
        << chats[1].Body;
  }
}

// With 25 lost placeholders the message names the first 20 and gives the rest as a number, which
// keeps the request short however many problems a segment has.
TEST_F(TranslationReviewTest, ACorrectiveTurnNamesABoundedNumberOfProblems) {
  std::u16string source = u"Fill in";
  std::string named;
  for (int i = 0; i < 25; ++i) {
    source += u" {a" + IntToText(i) + u"}";
    // Only "{a0}" to "{a19}" go into the expected list, while the source gets all 25. The
    // separator is left out before the first entry.
    if (i < 20)
      named += (i ? "; " : "") + std::string(R"(lost or changed the placeholder \"{a)") +
               std::to_string(i) + R"(}\")";
  }
  // The same answer comes twice and has none of the placeholders, so the corrective turn is sent
  // and the translation still fails.
  Server.Script(ChatAnswers({u"Ausf\u00FCllen", u"Ausf\u00FCllen"}));
  std::u16string out;
  EXPECT_FALSE(Engine->TranslateText(source, u"EN", u"DE", u"", out));
  // The error shown to the user names just the first problem; the longer list is only for the
  // model.
  EXPECT_EQ(Engine->GetLastEngineError(), LostPlaceholder(u"{a0}"));
  const auto chats = ChatRequests(Server.Requests());
  ASSERT_EQ(chats.size(), 2u);
  // The remainder follows as "; and 5 more of the same.", from 25 minus 20. The list before it
  // therefore has no "and" of its own, unlike a list that fits completely.
  EXPECT_NE(chats[1].Body.find("Your translation " + named + "; and 5 more of the same. "),
            std::string::npos)
      << chats[1].Body;
}

} // namespace
} // namespace kalvor::test
