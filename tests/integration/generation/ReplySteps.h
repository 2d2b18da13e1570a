// Script steps for the test server built from exact reply bytes, shared by the generation and
// translation tests. The body travels base64-encoded so that any byte (broken UTF-8 included)
// reaches the engine exactly as written here.
#pragma once

#include "support/TestText.h"

#include <string>

namespace kalvor::test {

// One step answering APath with AStatus and exactly ABody; AExtra is appended to the step's
// members as it is (for example ",\"gate\":\"g\"").
inline std::string ReplyStep(const std::string& APath, int AStatus, const std::string& ABody,
                             const std::string& AExtra = "") {
  return "{\"path\":\"" + APath + "\",\"status\":" + std::to_string(AStatus) + ",\"body_b64\":\"" +
         Base64(ABody) + "\"" + AExtra + "}";
}

inline std::string Steps(const std::string& AStep) {
  return "[" + AStep + "]";
}

} // namespace kalvor::test
