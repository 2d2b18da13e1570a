// The placeholders in a text that a program fills in later, which a translation must give back
// spelled exactly: printf forms (%s, %1$s, %-10.2f, %(name)s), Qt's and Windows' numbered %1,
// .NET and Python braces ({0}, {0,-10:N2}, {name}, {{name}}) and ${name}. Pure text rules; tags
// and protected spans are the caller's to leave out.
#pragma once

#include <cstddef>
#include <string_view>

namespace kalvor {

// What starts at AText[AAt]: a placeholder of Length units, or Length units of text that merely
// look like one ("%%"), or nothing (Length 0). Where two forms match, the longer counts.
struct TPlaceholderMatch {
  size_t Length = 0;
  bool IsPlaceholder = false;
};

// Looks at a bounded number of units from AAt, so a scan over a text stays linear.
TPlaceholderMatch MatchPlaceholder(std::u16string_view AText, size_t AAt);

} // namespace kalvor
