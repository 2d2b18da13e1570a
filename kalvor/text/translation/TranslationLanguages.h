// The languages the engine offers for translation, as the host lists them, and the names the
// translation prompt uses for them. A fixed table; nothing here talks to the server.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvor {

struct TTranslationLanguage {
  const char16_t* ID;   // upper-case code as the host passes it
  const char16_t* Name; // English name shown in the host's list
};

// In the host's order. "HE" is listed twice (12th and 52nd), as the host has always seen it.
inline constexpr size_t kTranslationLanguageCount = 56;
extern const TTranslationLanguage TranslationLanguages[kTranslationLanguageCount];

// The IDs, respectively the names, joined by "," without blanks.
std::u16string TranslationLanguageIDs();
std::u16string TranslationLanguageNames();

// The English name of a language code for the prompt (ASCII letters in either case): the
// framework's ISO 639-1 name, "Cornish" for "CO" (which the list offers as Cornish, where ISO
// 639-1 means Corsican), the list's own name for listed codes that ISO 639-1 lacks (GRC, ...),
// the locales whose variant is another written language by that language ("zh-TW": "Traditional
// Chinese", "pt-BR": "Brazilian Portuguese", "sr-Latn": "Serbian (Latin script)"), any other
// locale code (de-DE, pt_AO) by its language part, and the empty text for any other code.
std::u16string PromptLanguageName(std::u16string_view ACode);

} // namespace kalvor
