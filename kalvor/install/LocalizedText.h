// The numbered user texts in English and German (language value 7 selects German).
#pragma once

#include <cstdint>
#include <string>

namespace kalvor {

inline constexpr int32_t kLangGerman = 7;

// The ids of the texts; their numbers are fixed (the host may ask for any of them by number).
inline constexpr int32_t kTextPreparing = 0;
inline constexpr int32_t kTextDeleting = 1;
inline constexpr int32_t kTextDownloading = 2; // "%s" stands for the model's display name
inline constexpr int32_t kTextEngineDescription = 3;
inline constexpr int32_t kTextServerNeeded = 5;
inline constexpr int32_t kTextMoreModels = 6;
inline constexpr int32_t kTextOptionsTitle = 7;
inline constexpr int32_t kTextNothingSelected = 8;
inline constexpr int32_t kTextHelpURL = 9;

// Sets S to text ATextID in language ALang; ids without text (4, or outside 0 to 9) leave S as is.
void GetLocalizedText(int32_t ALang, int32_t ATextID, std::u16string& S);

// The same as a value, empty where the text does not exist.
std::u16string LocalizedText(int32_t ALang, int32_t ATextID);

} // namespace kalvor
