// The bodies of the requests that name one model: {"name":"llama3.2"} (pull, delete) and
// {"model":"llama3.2"} (show).
#pragma once

#include "JsonBody.h"

#include <string>

namespace kalvor {

inline std::string OneMemberBody(const char* AKey, const std::u16string& AName) {
  TJsonBody body;
  body.StartObject();
  body.Key(AKey);
  body.String(AName);
  body.EndObject();
  return body.TakeText();
}

inline std::string ModelNameBody(const std::u16string& AName) {
  return OneMemberBody("name", AName);
}

inline std::string ModelBody(const std::u16string& AName) {
  return OneMemberBody("model", AName);
}

} // namespace kalvor
