// The translation language table and the names the prompt gives the languages.
#include "kalvor/text/translation/TranslationLanguages.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalvor {
namespace {

std::vector<std::u16string> Split(const std::u16string& AText) {
  std::vector<std::u16string> parts(1);
  for (const char16_t c : AText)
    if (c == u',')
      parts.emplace_back();
    else
      parts.back() += c;
  return parts;
}

TEST(TranslationLanguages, ListsHaveFiftySixEntriesWithHebrewTwice) {
  const auto ids = Split(TranslationLanguageIDs());
  const auto names = Split(TranslationLanguageNames());
  ASSERT_EQ(ids.size(), 56u);
  ASSERT_EQ(names.size(), 56u);
  EXPECT_EQ(ids[11], u"HE");
  EXPECT_EQ(ids[51], u"HE");
  EXPECT_EQ(names[11], u"Hebrew");
  EXPECT_EQ(names[51], u"Hebrew");
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ids[i], TranslationLanguages[i].ID);
    EXPECT_EQ(names[i], TranslationLanguages[i].Name);
  }
}

TEST(TranslationLanguages, EveryListedLanguageHasAPromptName) {
  for (const auto& language : TranslationLanguages) {
    SCOPED_TRACE(Utf16ToUtf8(language.ID));
    EXPECT_FALSE(PromptLanguageName(language.ID).empty());
  }
}

TEST(TranslationLanguages, PromptNames) {
  struct TCase {
    const char16_t* Code;
    const char16_t* Name;
  } cases[] = {
      {u"DE", u"German"},
      {u"de", u"German"},
      {u"KL", u"Kalaallisut"},
      {u"GD", u"Gaelic"},
      {u"CO", u"Cornish"},
      {u"co", u"Cornish"},
      {u"ME", u"Montenegrin"},
      {u"GRC", u"Ancient Greek"},
      {u"grc", u"Ancient Greek"},
      {u"ARAM", u"Aramaic"},
      {u"SYR", u"Syriac"},
      {u"COP", u"Coptic"},
      {u"GOT", u"Gothic"},
      {u"HE", u"Hebrew"},
      {u"xx", u""},
      {u"", u""},
      {u" DE", u""},
      {u"GR", u""},
      // A locale is named by its language part...
      {u"de-DE", u"German"},
      {u"pt_AO", u"Portuguese"},
      {u"zh", u"Chinese"},
      {u"ZH", u"Chinese"},
      {u"zh-Latn", u"Chinese"},
      {u"zh-TWX", u"Chinese"},
      {u"PT", u"Portuguese"},
      {u"SR", u"Serbian"},
      {u"sr-RS", u"Serbian"},
      {u"grc-GR", u"Ancient Greek"},
      // ... unless its variant is another written language.
      {u"zh-TW", u"Traditional Chinese"},
      {u"zh_hk", u"Traditional Chinese"},
      {u"ZH-MO", u"Traditional Chinese"},
      {u"zh-Hant", u"Traditional Chinese"},
      {u"zh-Hant-TW", u"Traditional Chinese"},
      {u"zh-CN", u"Simplified Chinese"},
      {u"zh-SG", u"Simplified Chinese"},
      {u"zh-Hans-CN", u"Simplified Chinese"},
      {u"pt-BR", u"Brazilian Portuguese"},
      {u"pt_BR", u"Brazilian Portuguese"},
      {u"pt-PT", u"European Portuguese"},
      {u"sr-Latn", u"Serbian (Latin script)"},
      {u"sr-Latn-RS", u"Serbian (Latin script)"},
      {u"sr-Cyrl-RS", u"Serbian (Cyrillic script)"},
      {u"-DE", u""},
      {u"xx-DE", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Code));
    EXPECT_EQ(PromptLanguageName(c.Code), c.Name);
  }
}

} // namespace
} // namespace kalvor
