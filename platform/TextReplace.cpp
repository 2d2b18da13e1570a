/*
 * Copies the stretches between matches and puts ATo in place of each match, resuming behind it:
 * replacing "aa" by "b" in "aaa" gives "ba".
 */
#include "platform/TextReplace.h"

namespace kalvor {

std::u16string ReplaceAll(std::u16string_view AText, std::u16string_view AFrom,
                          std::u16string_view ATo) {
  // An empty AFrom would match at start again and again without moving it.
  if (AFrom.empty())
    return std::u16string(AText);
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

} // namespace kalvor
