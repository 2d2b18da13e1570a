/*
 * Finds a context length in two kinds of server answer, each parsed by a reader local to the call.
 * Both functions pass the number through the same check for a positive integer. Unreadable text, a
 * missing member and an exception all end as nullopt, so a caller cannot tell them apart.
 */
#include "ModelInfo.h"

#include "JsonRead.h"

namespace kalvor {

namespace {

std::optional<int64_t> PositiveInteger(const TJsonValue* AValue) {
  // A number written as 8192.0 is a double to rapidjson and is refused, as 0 is.
  if (!AValue || !AValue->IsInt64() || AValue->GetInt64() <= 0)
    return std::nullopt;
  return AValue->GetInt64();
}

} // namespace

std::optional<int64_t> ReadRunningContext(std::string_view AContent,
                                          std::u16string_view AModel) noexcept {
  try {
    TJsonReader reader;
    if (!reader.Parse(AContent))
      return std::nullopt;
    const TJsonValue* models = JsonMember(reader.Document(), "models");
    if (!models || !models->IsArray())
      return std::nullopt;
    for (const TJsonValue& model : models->GetArray())
      for (const char* key : {"name", "model"})
        if (JsonStringMember(model, key) == AModel)
          return PositiveInteger(JsonMember(model, "context_length"));
  } catch (...) {
    // Not knowing is no failure.
  }
  return std::nullopt;
}

std::optional<int64_t> ReadModelContextLength(std::string_view AContent) noexcept {
  try {
    TJsonReader reader;
    if (!reader.Parse(AContent))
      return std::nullopt;
    const TJsonValue* info = JsonMember(reader.Document(), "model_info");
    const auto architecture = info ? JsonStringMember(*info, "general.architecture") : std::nullopt;
    if (!architecture)
      return std::nullopt;
    // The architecture names its own keys ("llama.context_length"); they are ASCII.
    std::string name;
    for (const char16_t unit : *architecture)
      name += unit < 0x80 ? static_cast<char>(unit) : '?';
    return PositiveInteger(JsonMember(*info, (name + ".context_length").c_str()));
  } catch (...) {
    return std::nullopt;
  }
}

} // namespace kalvor
