// The catalogue's work on a listing answer once it has arrived: reading the names and naming
// each entry, against the floor of parsing the same text and copying the names out.
#include "Bench.h"

#include "kalvor/models/DisplayNames.h"
#include "kalvor/models/InstalledModels.h"
#include "platform/Utf16.h"
#include "json/TagsAnswer.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kalvor::bench {

namespace {

// Median of the runs; for an even count the upper of the two middle ones, so 4 runs give the third
// fastest. ARuns must be at least 1, or there is no element to return.
double SecondsOf(const std::function<void()>& AWork, size_t ARuns) {
  std::vector<double> runs;
  for (size_t i = 0; i < ARuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    AWork();
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

} // namespace

bool MeasureListing(size_t AModels, size_t ARuns, TListingResult& AResult, std::string& AError) {
  std::string answer = "{\"models\":[";
  for (size_t i = 0; i < AModels; ++i)
    answer += (i ? ",{\"name\":\"model-" : "{\"name\":\"model-") + std::to_string(i) +
              ":7b\",\"size\":4661224676,\"digest\":\"a80c4f17acd5\"}";
  answer += "]}";
  AResult.Models = AModels;
  AResult.AnswerBytes = answer.size();

  size_t listed = 0;
  AResult.CatalogueSeconds = SecondsOf(
      [&] {
        // Created inside the timed work, so each run pays for its own allocations.
        std::vector<std::u16string> names;
        ReadTagsAnswer(answer, names);
        listed = NamedModels(std::move(names)).size();
      },
      ARuns);
  // Guards the figure: a catalogue that dropped or merged entries would have done less work than
  // the reference. The generated names differ by their index, so the count must match exactly.
  if (listed != AModels) {
    AError = "the catalogue listed " + std::to_string(listed) + " models";
    return false;
  }
  AResult.ReferenceSeconds = SecondsOf(
      [&] {
        // A new document per run keeps its memory costs in the time. Parse leaves the answer
        // unchanged, so all runs read the same text.
        rapidjson::Document document;
        document.Parse(answer.data(), answer.size());
        std::vector<std::u16string> names;
        for (const auto& model : document["models"].GetArray())
          names.push_back(Utf8ToUtf16(model["name"].GetString()));
        listed = names.size();
      },
      ARuns);
  return true;
}

} // namespace kalvor::bench
