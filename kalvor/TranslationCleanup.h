// What models put around a translation that the user did not ask for: one leading label line
// ("Here is the translation:") and one pair of quotes around the whole answer (the task message
// wraps the segment in quotes). Nothing else of the answer changes: inner quotes, a colon in a
// sentence, and the blanks and line breaks at its ends stay as the model wrote them.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

// AAnswer without a label line that the model put first, unless ASource's own first line ends
// with ":". A label is a first line of at most 80 characters that ends with ":", mentions the
// translation (or ATargetName, the target language's English name) and has text after it.
std::u16string WithoutLabelLine(std::u16string AAnswer, std::u16string_view ASource,
                                std::u16string_view ATargetName);

// AAnswer without one pair of quotes around all of it ("", “”, „“, «», »«, 「」), unless ASource
// is itself quoted that way or a quote of the pair occurs inside.
std::u16string WithoutAddedQuotes(std::u16string AAnswer, std::u16string_view ASource);

// Both, the label first: a label may stand above a quoted translation.
std::u16string WithoutAddedFraming(std::u16string AAnswer, std::u16string_view ASource,
                                   std::u16string_view ATargetName);

} // namespace kalvor
