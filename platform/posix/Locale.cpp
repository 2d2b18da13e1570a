#include "../Locale.h"

#include <cwctype>

namespace kalvor {

// The native build runs in the C locale: "." and the C library's case mapping.
char16_t UserDecimalSeparator() {
  return u'.';
}

bool SameTextUserLocale(std::u16string_view A, std::u16string_view B) {
  if (A.size() != B.size())
    return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (std::towlower(A[i]) != std::towlower(B[i]))
      return false;
  return true;
}

} // namespace kalvor
