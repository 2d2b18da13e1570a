/*
 * Reads standard input byte by byte up to a size limit, and overwrites the text read so far when
 * one more byte arrives.
 */
#include "SecretInput.h"

#include <cstdio>

namespace kalvor::host {

void WipeSecret(std::string& AText) {
  // Volatile, so that the compiler may not drop these writes as dead stores.
  volatile char* data = AText.data();
  for (size_t i = 0; i < AText.size(); ++i)
    data[i] = 0;
  AText.clear();
}

std::optional<std::string> ReadStandardInput(bool AOneLine, size_t AMaxBytes) {
  std::string text;
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    if (AOneLine && c == '\n')
      break;
    if (text.size() == AMaxBytes) {
      WipeSecret(text);
      return std::nullopt;
    }
    text.push_back(static_cast<char>(c));
  }
  return text;
}

} // namespace kalvor::host
