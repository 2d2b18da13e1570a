// Oracles that tests and fuzz targets share: the JSON string form the body writer documents,
// written out unit by unit, and a strict reading of a string member.
#pragma once

#include "platform/Utf16.h"

#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <string_view>

namespace kalvor::test {

// The quoted form JsonBody.h documents: \" \\ \b \t \n \f \r, \uXXXX (upper-case hex) for
// every other unit below 32 or from 128 up, lone surrogates included; the rest as it is.
inline std::string DocumentedJsonString(std::u16string_view AText) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char16_t c : AText) {
    switch (c) {
    case u'"':
      out += "\\\"";
      break;
    case u'\\':
      out += "\\\\";
      break;
    case u'\b':
      out += "\\b";
      break;
    case u'\t':
      out += "\\t";
      break;
    case u'\n':
      out += "\\n";
      break;
    case u'\f':
      out += "\\f";
      break;
    case u'\r':
      out += "\\r";
      break;
    default:
      if (c < 32 || c >= 128) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
          out += kHex[(c >> shift) & 0xF];
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  out += '"';
  return out;
}

// The string member AName of AObject by a strict parse; nullopt when it is missing or no string.
inline std::optional<std::u16string> StrictStringMember(const rapidjson::Value& AObject,
                                                        const char* AName) {
  if (!AObject.IsObject())
    return std::nullopt;
  const auto member = AObject.FindMember(AName);
  if (member == AObject.MemberEnd() || !member->value.IsString())
    return std::nullopt;
  return Utf8ToUtf16({member->value.GetString(), member->value.GetStringLength()});
}

} // namespace kalvor::test
