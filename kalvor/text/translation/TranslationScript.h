// The script a translation into a language must be written in, for the languages written in one
// script other than Latin. Languages written in several scripts (Serbian), in Latin, or only by
// scholars are not named here: their answers cannot be told from an untranslated text this way.
#pragma once

#include "engine/UnicodeText.h"

#include <cstdint>
#include <string_view>

namespace kalvor {

// One bit for each script.
constexpr uint32_t ScriptBit(TScript AScript) {
  return uint32_t{1} << static_cast<unsigned>(AScript);
}

// The scripts of which a translation into ACode (a language code, or a locale by its language
// part, ASCII case aside) must hold at least one letter; 0 when the language is not checked.
uint32_t TargetScripts(std::u16string_view ACode);

} // namespace kalvor
