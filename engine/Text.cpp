#include "Text.h"

#include <string>

namespace kalvor {

std::u16string TrimControl(std::u16string_view AText) {
  size_t first = 0, last = AText.size();
  while (first < last && AText[first] <= 32)
    ++first;
  while (last > first && AText[last - 1] <= 32)
    --last;
  return std::u16string(AText.substr(first, last - first));
}

char16_t AsciiUpper(char16_t AChar) {
  return (AChar >= u'a' && AChar <= u'z') ? AChar - 32 : AChar;
}

char16_t AsciiLower(char16_t AChar) {
  return (AChar >= u'A' && AChar <= u'Z') ? AChar + 32 : AChar;
}

std::u16string AsciiLowerText(std::u16string_view AText) {
  std::u16string out(AText);
  for (auto& c : out)
    c = AsciiLower(c);
  return out;
}

bool SameTextAscii(std::u16string_view A, std::u16string_view B) {
  if (A.size() != B.size())
    return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (AsciiUpper(A[i]) != AsciiUpper(B[i]))
      return false;
  return true;
}

bool ContainsText(std::u16string_view AText, std::u16string_view APattern) {
  return !APattern.empty() && AText.find(APattern) != std::u16string_view::npos;
}

std::u16string ReplaceAll(std::u16string_view AText, std::u16string_view AFrom,
                          std::u16string_view ATo) {
  std::u16string out;
  out.reserve(AText.size());
  size_t start = 0;
  for (size_t hit; (hit = AText.find(AFrom, start)) != std::u16string_view::npos;
       start = hit + AFrom.size()) {
    out.append(AText.substr(start, hit - start));
    out.append(ATo);
  }
  out.append(AText.substr(start));
  return out;
}

std::u16string IntToText(long long AValue) {
  return AsciiToUtf16(std::to_string(AValue));
}

std::u16string AsciiToUtf16(std::string_view AText) {
  return std::u16string(AText.begin(), AText.end());
}

} // namespace kalvor
