// The numbered user texts in English and German (language value 7 selects German).
#pragma once

#include <cstdint>
#include <string>

namespace kalvor {

inline constexpr int32_t kLangGerman = 7;

// Sets S to text ATextID in language ALang; ids without text (4, or outside 0 to 9) leave S as is.
void GetLocalizedText(int32_t ALang, int32_t ATextID, std::u16string& S);

// The same as a value, empty where the text does not exist.
std::u16string LocalizedText(int32_t ALang, int32_t ATextID);

} // namespace kalvor
