/*
 * Looks up the non-Latin scripts expected of a translation by the language part of its code, in a
 * small constant table of bit masks.
 */
#include "kalvor/text/translation/TranslationScript.h"

#include "engine/Text.h"

namespace kalvor {

namespace {

struct TLanguageScripts {
  const char16_t* Code;
  // Several bits mean that a letter of one of these scripts is enough.
  uint32_t Scripts;
};

constexpr uint32_t kCyrillic = ScriptBit(TScript::Cyrillic);

// Japanese mixes kanji and kana, Korean may be written with hanja.
constexpr TLanguageScripts kLanguageScripts[] = {
    {u"zh", ScriptBit(TScript::Han)},
    {u"ja", ScriptBit(TScript::Han) | ScriptBit(TScript::Hiragana) | ScriptBit(TScript::Katakana)},
    {u"ko", ScriptBit(TScript::Hangul) | ScriptBit(TScript::Han)},
    {u"ru", kCyrillic},
    {u"uk", kCyrillic},
    {u"bg", kCyrillic},
    {u"be", kCyrillic},
    {u"mk", kCyrillic},
    {u"el", ScriptBit(TScript::Greek)},
    {u"ar", ScriptBit(TScript::Arabic)},
    {u"he", ScriptBit(TScript::Hebrew)},
    {u"hi", ScriptBit(TScript::Devanagari)},
    {u"th", ScriptBit(TScript::Thai)},
};

} // namespace

uint32_t TargetScripts(std::u16string_view ACode) {
  // Without a separator the search gives npos and substr keeps the whole code; "zh-Hant-TW" is cut
  // to "zh".
  const std::u16string_view language = ACode.substr(0, ACode.find_first_of(u"-_"));
  for (const TLanguageScripts& entry : kLanguageScripts)
    if (SameTextAscii(language, entry.Code))
      return entry.Scripts;
  return 0;
}

} // namespace kalvor
