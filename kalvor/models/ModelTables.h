// The fixed model tables: the catalogue offered for download with display names, the models
// tried when a request names none that is installed, and the image-capable models.
#pragma once

#include <cstddef>

namespace kalvor {

struct TKnownModel {
  const char16_t* ID;
  const char16_t* DisplayName;
};

extern const TKnownModel KnownModels[31];
extern const char16_t* const PreferredModels[6];
extern const char16_t* const VisionModels[4];

inline constexpr char16_t kFallbackTextModel[] = u"llama3.2";
inline constexpr char16_t kFallbackVisionModel[] = u"llama3.2-vision";

} // namespace kalvor
