// The translation checks on a large segment full of placeholders and numbers: reading the
// segment and checking an answer of the same size, against a plain pass over the same text (its
// lower-case form through the same Unicode table) in the same run, at two sizes to show the
// time grows with the text and no faster.
#include "Bench.h"
#include "ProcessStats.h"

#include "engine/UnicodeText.h"
#include "kalvor/text/translation/TranslationChecks.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace kalvor::bench {

namespace {

constexpr const char16_t* kPlaceholders[] = {u"%s", u"%1$s",     u"{0}",     u"{name}", u"%(x)d",
                                             u"%2", u"{{user}}", u"${HOME}", u"{1:N2}", u"%-5.2f"};
constexpr const char16_t* kNumbers[] = {u"42", u"1,000.50", u"3 000", u"\u0664\u0662", u"7"};

// AUnits UTF-16 units of words with AItems placeholders and as many numbers spread through.
std::u16string Segment(size_t AUnits, size_t AItems) {
  const std::u16string words = u"Die \u00DCbersetzung pr\u00FCft <b>alles</b> ";
  const size_t stride = AUnits / (AItems + 1);
  std::u16string text;
  text.reserve(AUnits + 64);
  for (size_t item = 0; text.size() < AUnits; ++item) {
    const size_t end = std::min(AUnits, text.size() + stride);
    while (text.size() + words.size() < end)
      text += words;
    if (item < AItems) {
      text += kPlaceholders[item % std::size(kPlaceholders)];
      text += u' ';
      text += kNumbers[item % std::size(kNumbers)];
      text += u' ';
    } else {
      text.append(end - text.size(), u'x');
    }
  }
  return text;
}

TRunFigures Time(size_t ARuns, const std::function<void()>& AWork) {
  std::vector<double> seconds;
  for (size_t run = 0; run < ARuns; ++run) {
    const double start = ThreadCpuSeconds();
    AWork();
    seconds.push_back(ThreadCpuSeconds() - start);
  }
  return FiguresOf(seconds);
}

} // namespace

bool MeasureTranslationChecks(size_t AUnits, size_t AItems, size_t ARuns,
                              TTranslationChecksResult& AResult, std::string& AError) {
  AResult.Units = AUnits;
  AResult.Items = AItems;
  for (size_t scale = 1; scale <= 2; ++scale) {
    const std::u16string segment = Segment(AUnits * scale, AItems * scale);
    const std::vector<std::u16string> none;
    size_t problems = 0;
    const TRunFigures checks = Time(ARuns, [&] {
      const TTranslationChecks reviewed(segment, none, u"DE", u"German");
      problems += reviewed.Problems(segment).size();
    });
    if (problems != 0) {
      AError = "the segment failed its own checks";
      return false;
    }
    size_t sum = 0;
    const TRunFigures reference = Time(ARuns, [&] { sum += LowerCaseText(segment).size(); });
    if (sum == 0) {
      AError = "the reference pass saw nothing";
      return false;
    }
    (scale == 1 ? AResult.Checks : AResult.DoubleChecks) = checks;
    (scale == 1 ? AResult.Reference : AResult.DoubleReference) = reference;
  }
  return true;
}

} // namespace kalvor::bench
