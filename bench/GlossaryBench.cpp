// The glossary cut to a segment: a glossary of many entries against a long segment, all terms
// looked for in one pass, against two references measured in the same run: one plain scan of
// the lowered segment (the floor of any filter that reads the segment once) and the filter that
// looked for each term on its own (a sample of its terms, scaled to the whole glossary).
#include "Bench.h"

#include "engine/UnicodeText.h"
#include "kalvor/text/translation/GlossaryFilter.h"
#include "platform/Utf16.h"

#include <chrono>
#include <functional>

namespace kalvor::bench {

namespace {

std::vector<double> Timed(const std::function<void()>& AWork, size_t ARuns) {
  std::vector<double> runs;
  for (size_t i = 0; i < ARuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    AWork();
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return runs;
}

std::u16string Term(size_t AIndex) {
  return u"term" + Utf8ToUtf16(std::to_string(AIndex * 7919 % 1000003)) + u"x";
}

} // namespace

bool MeasureGlossaryFilter(size_t AEntries, size_t ASegmentUnits, size_t ARuns,
                           TGlossaryFilterResult& AResult, std::string& AError) {
  std::u16string glossary;
  for (size_t i = 0; i < AEntries; ++i)
    glossary += (i ? u";" : u"") + Term(i) + u"=Begriff" + Utf8ToUtf16(std::to_string(i));
  // Ordinary words, with every hundredth term of the glossary somewhere in the text.
  std::u16string segment;
  segment.reserve(ASegmentUnits + 64);
  for (size_t i = 0; segment.size() < ASegmentUnits; ++i) {
    segment += u"The Quick brown fox jumps over the lazy dog. ";
    if (i % 50 == 0)
      segment += Term(i * 2 % AEntries) + u" ";
  }
  segment.resize(ASegmentUnits);
  AResult.Entries = AEntries;
  AResult.SegmentUnits = segment.size();

  std::u16string kept;
  AResult.Filter = FiguresOf(Timed([&] { kept = GlossaryForSegment(glossary, segment); }, ARuns));
  AResult.KeptEntries = kept.empty() ? 0 : 1;
  for (const char16_t unit : kept)
    AResult.KeptEntries += unit == u';';
  if (AResult.KeptEntries == 0) {
    AError = "no entry was kept";
    return false;
  }
  AResult.OneScan = FiguresOf(Timed(
      [&] {
        const std::u16string lowered = LowerCaseText(segment);
        AResult.ScanFound = lowered.find(u"no such term anywhere") != std::u16string::npos;
      },
      ARuns));
  // Each term looked for on its own: a sample, as the whole would take minutes.
  const size_t sample = std::min<size_t>(AEntries, 20);
  const std::vector<double> sampled = Timed(
      [&] {
        const std::u16string lowered = LowerCaseText(segment);
        size_t found = 0;
        for (size_t i = 0; i < sample; ++i)
          found += lowered.find(LowerCaseText(Term(i))) != std::u16string::npos;
        AResult.ScanFound = found > AEntries;
      },
      1);
  AResult.PerTermSeconds = sampled.front() * static_cast<double>(AEntries) / sample;
  return true;
}

} // namespace kalvor::bench
