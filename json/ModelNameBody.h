// The body of the requests that name one model (pull, delete): {"name":"llama3.2"}.
#pragma once

#include "JsonBody.h"

#include <string>

namespace kalvor {

inline std::string ModelNameBody(const std::u16string& AName) {
  TJsonBody body;
  body.StartObject();
  body.Key("name");
  body.String(AName);
  body.EndObject();
  return body.TakeText();
}

} // namespace kalvor
