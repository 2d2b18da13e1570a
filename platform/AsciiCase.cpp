/*
 * Maps single characters by the fixed distance of 32 between the ASCII letter cases, and builds
 * the text copies, the equality test and the prefix tests on that. No mapping changes a length, so
 * texts are compared position by position once their sizes fit.
 */
#include "platform/AsciiCase.h"

namespace kalvor {

char AsciiLower(char AChar) {
  // 'A' is 65 and 'a' is 97. Values outside A-Z come back unchanged, so the bytes of a multi-byte
  // UTF-8 character survive.
  return AChar >= 'A' && AChar <= 'Z' ? static_cast<char>(AChar + 32) : AChar;
}

char16_t AsciiLower(char16_t AChar) {
  return AChar >= u'A' && AChar <= u'Z' ? static_cast<char16_t>(AChar + 32) : AChar;
}

char16_t AsciiUpper(char16_t AChar) {
  return AChar >= u'a' && AChar <= u'z' ? static_cast<char16_t>(AChar - 32) : AChar;
}

std::string AsciiLowerText(std::string_view AText) {
  std::string out(AText);
  for (char& c : out)
    c = AsciiLower(c);
  return out;
}

std::u16string AsciiLowerText(std::u16string_view AText) {
  std::u16string out(AText);
  for (char16_t& c : out)
    c = AsciiLower(c);
  return out;
}

std::u16string AsciiUpperText(std::u16string_view AText) {
  std::u16string out(AText);
  for (char16_t& c : out)
    c = AsciiUpper(c);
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

namespace {

// Serves both character widths, as the overloads of AsciiLower follow the view's type. An empty
// prefix matches every text.
template <typename TView> bool StartsWithCaseless(TView AText, TView APrefix) {
  if (AText.size() < APrefix.size())
    return false;
  for (size_t i = 0; i < APrefix.size(); ++i)
    if (AsciiLower(AText[i]) != AsciiLower(APrefix[i]))
      return false;
  return true;
}

} // namespace

bool StartsWithAscii(std::string_view AText, std::string_view APrefix) {
  return StartsWithCaseless(AText, APrefix);
}

bool StartsWithAscii(std::u16string_view AText, std::u16string_view APrefix) {
  return StartsWithCaseless(AText, APrefix);
}

} // namespace kalvor
