// Script steps for the test server built from exact reply bytes, shared by the generation and
// translation tests. The body travels base64-encoded so that any byte (broken UTF-8 included)
// reaches the engine exactly as written here.
#pragma once

#include <string>

namespace kalvor::test {

inline std::string Base64(const std::string& ABytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < ABytes.size(); i += 3) {
    const unsigned v = (unsigned char)ABytes[i] << 16 | (unsigned char)ABytes[i + 1] << 8 |
                       (unsigned char)ABytes[i + 2];
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  if (i + 1 == ABytes.size()) {
    const unsigned v = (unsigned char)ABytes[i] << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == ABytes.size()) {
    const unsigned v = (unsigned char)ABytes[i] << 16 | (unsigned char)ABytes[i + 1] << 8;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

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
