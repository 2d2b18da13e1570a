/*
 * Holds the fixed language list, joins one of its columns into a comma-separated text, and finds
 * the English name of a language or locale code for a prompt. The name lookup goes from the
 * specific to the general: the table of written variants first, then the whole code, then only the
 * part before the first "-" or "_". The tables are constant and nothing is remembered between
 * calls.
 */
#include "kalvor/text/translation/TranslationLanguages.h"

#include "engine/LanguageNames.h"
#include "engine/Text.h"

namespace kalvor {

// The order of the rows counts, since the joined IDs and the joined names match only by position.
// With fewer rows than the declared count the rest would hold null pointers, which the loops below
// would read as texts; with more, the array does not compile.
const TTranslationLanguage TranslationLanguages[kTranslationLanguageCount] = {
    {u"EN", u"English"},     {u"FR", u"French"},      {u"DE", u"German"},
    {u"IT", u"Italian"},     {u"ES", u"Spanish"},     {u"ZH", u"Chinese"},
    {u"JA", u"Japanese"},    {u"KO", u"Korean"},      {u"PT", u"Portuguese"},
    {u"RU", u"Russian"},     {u"AR", u"Arabic"},      {u"HE", u"Hebrew"},
    {u"HI", u"Hindi"},       {u"ID", u"Indonesian"},  {u"TH", u"Thai"},
    {u"VI", u"Vietnamese"},  {u"TR", u"Turkish"},     {u"PL", u"Polish"},
    {u"CS", u"Czech"},       {u"SK", u"Slovak"},      {u"HU", u"Hungarian"},
    {u"RO", u"Romanian"},    {u"BG", u"Bulgarian"},   {u"UK", u"Ukrainian"},
    {u"BE", u"Belarusian"},  {u"SR", u"Serbian"},     {u"HR", u"Croatian"},
    {u"BS", u"Bosnian"},     {u"ME", u"Montenegrin"}, {u"MK", u"Macedonian"},
    {u"SL", u"Slovenian"},   {u"SQ", u"Albanian"},    {u"EL", u"Greek"},
    {u"FI", u"Finnish"},     {u"ET", u"Estonian"},    {u"LV", u"Latvian"},
    {u"LT", u"Lithuanian"},  {u"DA", u"Danish"},      {u"NO", u"Norwegian"},
    {u"SV", u"Swedish"},     {u"IS", u"Icelandic"},   {u"FO", u"Faroese"},
    {u"KL", u"Greenlandic"}, {u"GA", u"Irish"},       {u"GD", u"Scottish Gaelic"},
    {u"CY", u"Welsh"},       {u"BR", u"Breton"},      {u"CO", u"Cornish"},
    {u"GV", u"Manx"},        {u"LA", u"Latin"},       {u"GRC", u"Ancient Greek"},
    {u"HE", u"Hebrew"},      {u"ARAM", u"Aramaic"},   {u"SYR", u"Syriac"},
    {u"COP", u"Coptic"},     {u"GOT", u"Gothic"},
};

namespace {

template <class F> std::u16string JoinLanguages(F&& AField) {
  std::u16string text;
  for (const auto& language : TranslationLanguages) {
    // The text is empty only before the first row, as no ID or name is empty, so no comma leads or
    // trails.
    if (!text.empty())
      text += u',';
    text += AField(language);
  }
  return text;
}

} // namespace

std::u16string TranslationLanguageIDs() {
  return JoinLanguages([](const TTranslationLanguage& L) { return L.ID; });
}

std::u16string TranslationLanguageNames() {
  return JoinLanguages([](const TTranslationLanguage& L) { return L.Name; });
}

namespace {

std::u16string NameOfCode(std::u16string_view ACode) {
  // The list offers CO as Cornish; naming it Corsican would translate into the wrong language.
  if (SameTextAscii(ACode, u"CO"))
    return u"Cornish";
  std::u16string name = LanguageNameFromCode(ACode);
  if (!name.empty())
    return name;
  // Reached only for codes that got no name above. The first matching row wins; the two HE rows
  // carry the same name, so the repetition does no harm.
  for (const auto& language : TranslationLanguages)
    if (SameTextAscii(ACode, language.ID))
      return language.Name;
  return {};
}

// Locales whose variant is another written language: the name the model must read to write it.
// A prefix ending in "-" also matches the locales under it (zh-Hant-TW).
struct TVariantName {
  const char16_t* Locale;
  const char16_t* Name;
};

constexpr TVariantName kVariantNames[] = {
    {u"zh-TW", u"Traditional Chinese"},         {u"zh-HK", u"Traditional Chinese"},
    {u"zh-MO", u"Traditional Chinese"},         {u"zh-Hant", u"Traditional Chinese"},
    {u"zh-CN", u"Simplified Chinese"},          {u"zh-SG", u"Simplified Chinese"},
    {u"zh-Hans", u"Simplified Chinese"},        {u"pt-BR", u"Brazilian Portuguese"},
    {u"pt-PT", u"European Portuguese"},         {u"sr-Latn", u"Serbian (Latin script)"},
    {u"sr-Cyrl", u"Serbian (Cyrillic script)"},
};

// True when ACode is ALocale or a locale under it ("zh-Hant-TW" under "zh-Hant"), "_" written
// for "-" and ASCII case aside.
bool IsLocaleOrUnder(std::u16string_view ACode, std::u16string_view ALocale) {
  // A shorter code cannot match, so a plain "zh" or "pt" gets no variant name. The test also keeps
  // the index in the loop within ACode.
  if (ACode.size() < ALocale.size())
    return false;
  for (size_t i = 0; i < ALocale.size(); ++i) {
    const char16_t unit = ACode[i] == u'_' ? u'-' : ACode[i];
    if (!SameTextAscii(std::u16string_view(&unit, 1), ALocale.substr(i, 1)))
      return false;
  }
  // The prefix must end at a part boundary: "zh-Hant-TW" has "-" at index 7 and matches "zh-Hant",
  // while "zh-Hants" has a letter there and does not. The index is in range, because ACode is
  // longer once the sizes differ.
  return ACode.size() == ALocale.size() || ACode[ALocale.size()] == u'-' ||
         ACode[ALocale.size()] == u'_';
}

} // namespace

std::u16string PromptLanguageName(std::u16string_view ACode) {
  // Variants come first because the later steps could settle for the plain language: "pt_BR" would
  // end as the name of "pt". No row is a locale under another row, so their order does not matter.
  for (const TVariantName& variant : kVariantNames)
    if (IsLocaleOrUnder(ACode, variant.Locale))
      return variant.Name;
  std::u16string name = NameOfCode(ACode);
  // Hosts often name a locale (de-DE, pt_BR): its language part names the language.
  const size_t region = ACode.find_first_of(u"-_");
  if (name.empty() && region != std::u16string_view::npos && region > 0)
    name = NameOfCode(ACode.substr(0, region));
  return name;
}

} // namespace kalvor
