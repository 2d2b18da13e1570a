/*
 * Takes the decimal separator and the case-insensitive comparison from the user's Windows locale.
 */
#include "../Locale.h"

#include <windows.h>

#include <string>

namespace kalvor {

char16_t UserDecimalSeparator() {
  wchar_t separator[8] = {};
  // The returned count includes the final zero, so only a count above 1 means there is a
  // separator.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) > 1)
    return static_cast<char16_t>(separator[0]);
  return u'.';
}

bool SameTextUserLocale(std::u16string_view A, std::u16string_view B) {
  // Settled here, so the call below gets at least one character on each side.
  if (A.empty() || B.empty())
    return A.empty() && B.empty();
  const std::wstring a(A.begin(), A.end()), b(B.begin(), B.end());
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                        b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

} // namespace kalvor
