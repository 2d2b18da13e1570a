#include "JsonRead.h"

#include "platform/Utf16.h"

namespace kalvor {

bool ParseJson(std::string_view AText, rapidjson::Document& ADocument) {
  ADocument.Parse<rapidjson::kParseIterativeFlag>(AText.data(), AText.size());
  return !ADocument.HasParseError();
}

const rapidjson::Value* JsonMember(const rapidjson::Value& AObject, const char* AName) {
  if (!AObject.IsObject())
    return nullptr;
  const auto member = AObject.FindMember(AName);
  return member == AObject.MemberEnd() ? nullptr : &member->value;
}

std::optional<std::u16string> JsonString(const rapidjson::Value& AValue) {
  if (!AValue.IsString())
    return std::nullopt;
  return Utf8ToUtf16(std::string_view(AValue.GetString(), AValue.GetStringLength()));
}

std::optional<std::u16string> JsonStringMember(const rapidjson::Value& AObject, const char* AName) {
  const rapidjson::Value* member = JsonMember(AObject, AName);
  return member ? JsonString(*member) : std::nullopt;
}

} // namespace kalvor
