// Reading JSON that comes from outside. The parser is iterative (deep nesting cannot exhaust the
// stack) and strings are decoded leniently (broken UTF-8 becomes U+FFFD), so no answer can crash
// a reader; a text that is not JSON simply fails to parse.
#pragma once

#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

// Parses the whole of AText; false when it is not one JSON value.
bool ParseJson(std::string_view AText, rapidjson::Document& ADocument);

// The string member AName of AObject, or nullopt when AObject is no object, the member is
// missing or it is not a string.
std::optional<std::u16string> JsonStringMember(const rapidjson::Value& AObject, const char* AName);

// The value as text when it is a string.
std::optional<std::u16string> JsonString(const rapidjson::Value& AValue);

// The member AName of AObject when present, else nullptr.
const rapidjson::Value* JsonMember(const rapidjson::Value& AObject, const char* AName);

} // namespace kalvor
