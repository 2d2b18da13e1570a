// What models put around a translation that the user did not ask for: one leading label line
// ("Here is the translation:") and one pair of quotes around the whole answer (the task message
// wraps the segment in quotes), also on the label's line. Nothing else of the answer changes: inner
// quotes, a colon in a sentence, and the blanks and line breaks at its ends stay as the model wrote
// them.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

// AAnswer without a label line that the model put first, unless ASource's own first line ends
// with ":". A label is a first line of at most 80 characters that ends with ":" and mentions the
// translation (or ATargetName, the target language's English name); an answer that is nothing
// but a label holds no translation and becomes empty. A label may also stand on the same line as
// the answer in one pair of quotes that ends the answer ("German translation: "Guten Morgen""):
// then the label goes and the quoted answer stays.
std::u16string WithoutLabelLine(std::u16string AAnswer, std::u16string_view ASource,
                                std::u16string_view ATargetName);

// AAnswer without one pair of quotes around all of it ("", “”, „“, «», »«, 「」), unless ASource
// is itself quoted that way or a quote of the pair occurs inside.
std::u16string WithoutAddedQuotes(std::u16string AAnswer, std::u16string_view ASource);

// Both, the label first: a label may stand above a quoted translation.
std::u16string WithoutAddedFraming(std::u16string AAnswer, std::u16string_view ASource,
                                   std::u16string_view ATargetName);

} // namespace kalvor
