// Unicode rules that must give the same answer in both builds, so they read one committed table
// instead of the C library's or the system's locale data: what a letter is, and the simple
// lower-case mapping used to compare text without regard to case, the value of a decimal digit
// of any script, and the script of a letter.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

// The scripts a letter is told apart by; Other for every other script and for non-letters.
// At most 16 values: the tables keep one in four bits.
enum class TScript : unsigned char {
  Other,
  Latin,
  Greek,
  Cyrillic,
  Hebrew,
  Arabic,
  Devanagari,
  Thai,
  Hangul,
  Hiragana,
  Katakana,
  Han,
};

// The code point at AText[AIndex] and the number of units it takes (1 or 2); a lone surrogate
// is itself. AIndex MUST be below AText.size().
char32_t CodePointAt(std::u16string_view AText, size_t AIndex, size_t& AUnits);

// True for a code point of general category L (Lu, Ll, Lt, Lm, Lo).
bool IsLetter(char32_t ACode);
// The simple lower-case mapping of a code point; itself when it has none.
char32_t LowerCase(char32_t ACode);

// The value 0..9 of a decimal digit (general category Nd) of any script, -1 for anything else.
int DigitValue(char32_t ACode);
// The script of a letter; Other for a code point that is no letter of a script named above.
TScript ScriptOf(char32_t ACode);

// True when AText holds at least one letter; lone surrogates are no letters.
bool HasLetter(std::u16string_view AText);
// AText with every code point replaced by its lower-case mapping; the length never changes,
// because no simple mapping crosses the line between one and two code units.
std::u16string LowerCaseText(std::u16string_view AText);

} // namespace kalvor
