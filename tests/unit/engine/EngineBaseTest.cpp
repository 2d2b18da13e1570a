/*
 * Pins down what a bare engine inherits, which interfaces the concrete engine offers, and the edge
 * rules of the small text helpers beneath them. A stub engine overrides the required methods with
 * empty answers, so the defaults checked on it come from the base class. The other tests call free
 * functions directly, mostly with inputs at the border of a rule, such as an unknown language, an
 * empty search text or broken UTF-8. The tests share no state and can run in any order.
 */
#include "engine/AIEngine.h"
#include "engine/LanguageNames.h"
#include "engine/Text.h"
#include "kalvor/EngineSettings.h"
#include "kalvor/KalvorAIEngine.h"
#include "kalvor/install/LocalizedText.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>

namespace kalvor {
namespace {

// An engine that provides only what every engine must.
class TMinimalEngine : public TAIEngine {
public:
  bool CheckConnection() override { return false; }
  std::u16string EngineProviderHelpURL() override { return {}; }
  std::u16string EngineProviderWebURL() override { return {}; }
  std::u16string EngineProviderName() override { return {}; }
  TAIEngineType EngineType() override { return 0; }
  std::u16string EngineUsageStats(int32_t) override { return {}; }
  std::u16string GetLastEngineError() override { return {}; }
  // Makes the inherited fProxyPort readable for the test, which checks that it starts at 80.
  int32_t ProxyPort() const { return fProxyPort; }
};

TEST(EngineBase, DefaultsOfTheBaseClass) {
  TMinimalEngine engine;
  EXPECT_FALSE(engine.IsConfigured());
  EXPECT_TRUE(engine.NeedsAPIKey());
  EXPECT_EQ(engine.ProxyPort(), 80);
  EXPECT_FALSE(engine.SetProgressCallback(nullptr, 7));
  EXPECT_FALSE(engine.IsLocal());
  // The stub does not derive from IAIEngineText, so the query has to give null and not a wrongly
  // cast pointer.
  EXPECT_EQ(Supports<IAIEngineText>(engine), nullptr);
  // For an engine that needs a key, being configured follows from the key: an empty one changes
  // nothing, the first non-empty one turns IsConfigured true.
  engine.SetAPIKey(u"");
  EXPECT_FALSE(engine.IsConfigured());
  engine.SetAPIKey(u"key");
  EXPECT_TRUE(engine.IsConfigured());
}

TEST(EngineBase, ConcreteEngineAnswersEveryInterface) {
  TKalvorAIEngine engine(TKalvorEngineSettings{u"http://127.0.0.1:9/api", u"kalvor"});
  EXPECT_NE(Supports<IAIEngineText>(engine), nullptr);
  EXPECT_NE(Supports<IAIEngineTextImage>(engine), nullptr);
  EXPECT_NE(Supports<IAIEngineTranslate>(engine), nullptr);
  EXPECT_NE(Supports<IAIModelSelection>(engine), nullptr);
  // With several base interfaces each has its own address inside the object. Comparing with
  // static_cast proves that Supports returns the matching subobject, which a mere null check would
  // not show.
  EXPECT_EQ(Supports<IAIEngineText>(engine), static_cast<IAIEngineText*>(&engine));
  EXPECT_EQ(Supports<IAIModelSelection>(engine), static_cast<IAIModelSelection*>(&engine));
}

TEST(LanguageNames, LookupIsCaseInsensitiveForAsciiAndUntrimmed) {
  struct TCase {
    const char16_t* Code;
    const char16_t* Name;
  } cases[] = {
      {u"DE", u"German"},  {u"de", u"German"},
      {u"dE", u"German"},  {u"de-DE", u""},
      {u" de", u""},       {u"", u""},
      {u"xx", u""},        {u"nb", u"Norwegian Bokm\u00E5l"},
      {u"zu", u"Zulu"},    {u"ab", u"Abkhazian"},
      {u"kw", u"Cornish"}, {u"co", u"Corsican"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Code));
    EXPECT_EQ(LanguageNameFromCode(c.Code), c.Name);
  }
}

TEST(LocalizedText, GermanOnlyForLanguageSeven) {
  EXPECT_EQ(LocalizedText(7, 3),
            u"Dieses Plugin basiert auf der Kalvor-Anwendung, um Sprachmodelle auszuf\u00FChren.");
  // Every language tried here other than 7 gets the English text, the negative number included.
  for (int32_t lang : {0, 9, 8, -1})
    EXPECT_EQ(LocalizedText(lang, 3),
              u"This Plugin relies on Kalvor Application to run language models.");
  EXPECT_EQ(LocalizedText(9, 1), u"Deleting\u2026");
  EXPECT_EQ(LocalizedText(7, 6), u"Mehr Modelle\u2026");
  // An id without a text must leave the output argument alone, so it starts with a recognisable
  // value.
  for (int32_t id : {4, 10, -1}) {
    std::u16string text = u"unchanged";
    GetLocalizedText(9, id, text);
    EXPECT_EQ(text, u"unchanged") << id;
  }
}

TEST(Text, TrimAndCompareRules) {
  EXPECT_EQ(TrimControl(u" \t\r\nabc \x01"), u"abc");
  EXPECT_EQ(TrimControl(u"   "), u"");
  EXPECT_TRUE(SameTextAscii(u"LLAMA3.2", u"llama3.2"));
  EXPECT_FALSE(SameTextAscii(u"\u00C4", u"\u00E4"));
  // An empty search text is never contained, unlike with std::u16string::find, which would report
  // position 0.
  EXPECT_FALSE(ContainsText(u"abc", u""));
  EXPECT_FALSE(ContainsText(u"", u"a"));
  EXPECT_TRUE(ContainsText(u"mistral-nemo:latest", u"mistral"));
  EXPECT_EQ(ReplaceAll(u"a:b:c", u":", u" "), u"a b c");
}

TEST(Utf16, RoundTripAndRepair) {
  // One character for each UTF-8 length from one to four bytes; the last is a surrogate pair in
  // UTF-16.
  const std::u16string text = u"a\u00E4\u20AC\U0001F600z";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  // The literal is split because a hex escape takes every hex digit that follows, so "\xFFb" would
  // be read as one number.
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\uFFFDb");
  // A sequence cut off at the end gives one U+FFFD for its two bytes, not one for each.
  EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\uFFFD");
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD");     // overlong
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD"); // encoded surrogate
  // A lone surrogate has no UTF-8 form; the expected bytes are U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

} // namespace
} // namespace kalvor
