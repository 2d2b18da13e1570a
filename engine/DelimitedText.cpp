/*
 * Joins items into one string, quoting where a plain join could not be split again.
 */
#include "DelimitedText.h"

namespace kalvor {

namespace {

constexpr char16_t kQuote = u'"';

// With a comma as separator, a,b becomes "a,b" and a"b becomes "a""b"; other items are copied
// unchanged.
void AppendItem(std::u16string& AOut, const std::u16string& AItem, char16_t ASeparator) {
  if (AItem.find(ASeparator) == std::u16string::npos &&
      AItem.find(kQuote) == std::u16string::npos) {
    AOut += AItem;
    return;
  }
  AOut.push_back(kQuote);
  for (const char16_t c : AItem) {
    if (c == kQuote)
      AOut.push_back(kQuote);
    AOut.push_back(c);
  }
  AOut.push_back(kQuote);
}

} // namespace

std::u16string DelimitedText(const std::vector<std::u16string>& AItems, char16_t ASeparator) {
  // An empty list gives an empty string, so a lone empty item needs quotes.
  if (AItems.size() == 1 && AItems.front().empty())
    return u"\"\"";
  std::u16string out;
  for (size_t i = 0; i < AItems.size(); ++i) {
    if (i > 0)
      out.push_back(ASeparator);
    AppendItem(out, AItems[i], ASeparator);
  }
  return out;
}

} // namespace kalvor
