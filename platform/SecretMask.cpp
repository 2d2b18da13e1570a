/*
 * Masks a secret in two passes: first its whole occurrences, then the stretches left over that
 * share a run of at least kMinShownSecretRun characters with it. Both MaskSecret overloads go
 * through the same templates and differ only in character type.
 */
#include "SecretMask.h"

#include <unordered_set>
#include <vector>

namespace kalvor {

namespace {

// Goes left to right and resumes behind each match, so inserted masks are not searched. ASecret
// must not be empty, or start would never advance; Mask returns early for that case.
template <typename TChar>
std::basic_string<TChar> ReplaceWhole(std::basic_string_view<TChar> AText,
                                      std::basic_string_view<TChar> ASecret,
                                      std::basic_string_view<TChar> AMask) {
  std::basic_string<TChar> result;
  size_t start = 0;
  for (size_t at = AText.find(ASecret); at != AText.npos; at = AText.find(ASecret, start)) {
    result.append(AText.substr(start, at - start));
    result.append(AMask);
    start = at + ASecret.size();
  }
  result.append(AText.substr(start));
  return result;
}

// Every run of the text made of windows that stand in the secret becomes one mask: the pieces a
// cut or an escape leaves, which the whole secret no longer matches.
template <typename TChar>
std::basic_string<TChar> ReplacePieces(std::basic_string_view<TChar> AText,
                                       std::basic_string_view<TChar> ASecret,
                                       std::basic_string_view<TChar> AMask) {
  constexpr size_t run = kMinShownSecretRun;
  if (ASecret.size() < run || AText.size() < run)
    return std::basic_string<TChar>(AText);
  // The views point into ASecret's characters, so no window is copied; the set must not outlive
  // them.
  std::unordered_set<std::basic_string_view<TChar>> windows;
  windows.reserve(ASecret.size());
  for (size_t i = 0; i + run <= ASecret.size(); ++i)
    windows.insert(ASecret.substr(i, run));
  // Marking first and replacing afterwards merges overlapping windows into one mask: with the
  // secret "abcdefghij", the text "xabcdefghiy" matches at 1 and 2, positions 1 to 9 are covered,
  // and the result is "x***y".
  std::vector<bool> covered(AText.size(), false);
  bool any = false;
  for (size_t i = 0; i + run <= AText.size(); ++i)
    if (windows.count(AText.substr(i, run))) {
      for (size_t k = i; k < i + run; ++k)
        covered[k] = true;
      any = true;
    }
  if (!any)
    return std::basic_string<TChar>(AText);
  std::basic_string<TChar> result;
  for (size_t i = 0; i < AText.size();) {
    if (!covered[i]) {
      result.push_back(AText[i++]);
      continue;
    }
    result.append(AMask);
    while (i < AText.size() && covered[i])
      ++i;
  }
  return result;
}

template <typename TChar>
std::basic_string<TChar> Mask(std::basic_string_view<TChar> AText,
                              std::basic_string_view<TChar> ASecret,
                              std::basic_string_view<TChar> AMask) {
  if (ASecret.empty())
    return std::basic_string<TChar>(AText);
  // The whole-secret pass is needed because ReplacePieces does nothing for a secret shorter than
  // the run. The result is kept in a named string since the next pass reads it through a view.
  const std::basic_string<TChar> whole = ReplaceWhole(AText, ASecret, AMask);
  return ReplacePieces(std::basic_string_view<TChar>(whole), ASecret, AMask);
}

} // namespace

std::u16string MaskSecret(std::u16string_view AText, std::u16string_view ASecret) {
  return Mask(AText, ASecret, std::u16string_view(u"***"));
}

std::string MaskSecret(std::string_view AText, std::string_view ASecret) {
  return Mask(AText, ASecret, std::string_view("***"));
}

} // namespace kalvor
