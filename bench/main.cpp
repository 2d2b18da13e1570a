// kalvor-bench: loads the native plug-in library by path and measures, against its own local
// server on the engine's port, the round trip of GenerateText against a bare libcurl loop and
// the cost of a large TranslateText, and the engine's options page and model resolution with
// very many installed models. Prints figures and targets; it is not a test. Exit code 0 when
// every target is met, 1 when one is missed or a measurement failed, 2 for usage.
#include "Bench.h"
#include "BenchServer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kalvor;
using namespace kalvor::bench;

namespace {

// The in-process server listens here and every URL below is built from it, so both sides of each
// comparison reach the same server.
constexpr int kEnginePort = 11434; // the library's engine always talks to this port
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kRatioTarget = 1.1;
constexpr double kThroughputTarget = 300; // MiB of text per CPU second
constexpr double kMemoryTarget = 8;       // peak extra memory per byte of text
constexpr double kOptionsPageTargetMs = 200;
constexpr double kScanReferenceMs = 36; // a call at 100,000 models when every call scanned the list
constexpr double kResolutionTargetMs = 0.1;
constexpr size_t kResolutionRuns = 101;
constexpr double kGlossaryTargetMs = 1000; // before anything is sent, for 10 MiB and 10,000 terms

// Targets missed in this run: the exit code says whether all were met.
int gMissed = 0;

// Has a side effect: a miss is added to gMissed. It must be called exactly once for each printed
// target, or the exit code and the closing count go wrong.
const char* Verdict(bool AMet) {
  if (!AMet)
    ++gMissed;
  return AMet ? "met" : "MISSED";
}

void Usage() {
  std::fprintf(stderr, "usage: kalvor-bench [--library PATH] [--calls N] [--text-mib N] "
                       "[--runs N] [--listing-models N] [--options-models N] "
                       "[--glossary-entries N]\n");
}

// Per byte, a 32 MiB answer may cost this much more than an 8 MiB one and still count as linear.
constexpr double kLinearSlack = 1.25;

// Returns false only when the measurement itself fails. A missed target is counted through Verdict
// and still returns true, so the later measurements run.
bool ReportAnswerSizes(size_t ARuns) {
  // Bytes, smallest first: 8u << 20 is 8,388,608. The growth figure below takes the first and last
  // results as 8 and 32 MiB, so the order and both ends must match its printed label.
  const std::vector<size_t> sizes = {8u << 20, 16u << 20, 32u << 20};
  std::vector<TAnswerSizeResult> results;
  std::string error;
  // At least seven runs go into each median: --runs 3 is raised to 7, while the default of 9 stays
  // as it is.
  if (!MeasureAnswerSizes("http://127.0.0.1:" + std::to_string(kEnginePort), sizes,
                          std::max<size_t>(ARuns, 7), results, error)) {
    std::fprintf(stderr, "kalvor-bench: answer sizes: %s\n", error.c_str());
    return false;
  }
  std::printf("Answers received by the REST request, CPU of the receiving thread, median of %zu\n",
              results.front().Runs);
  for (const TAnswerSizeResult& r : results)
    std::printf("  %2zu MiB  %5.2f ns/byte  %7.0f page faults   reference libcurl into a fresh "
                "string %5.2f ns/byte  %7.0f page faults\n",
                r.Bytes >> 20, r.LibraryNsPerByte, r.LibraryFaults, r.CurlNsPerByte, r.CurlFaults);
  // Both figures are already per byte, so linear cost gives about 1, not 4. For example 0.50 ns at
  // 8 MiB and 0.60 ns at 32 MiB give 1.20, within the slack; 0.70 ns would give 1.40 and miss.
  const double growth = results.back().LibraryNsPerByte / results.front().LibraryNsPerByte;
  std::printf("  per-byte cost 32 MiB / 8 MiB %.2f (target <= %.2f: %s)\n\n", growth, kLinearSlack,
              Verdict(growth <= kLinearSlack));
  return true;
}

} // namespace

// Runs the measurements one after another against one server and one loaded plug-in. A bad
// argument or failed set-up ends with 2 and a failed measurement ends with 1 at once, but a missed
// target is only counted, so one run reports every figure.
int main(int argc, char** argv) {
  std::string library = KALVOR_BENCH_LIBRARY;
  size_t calls = 5000, textMiB = 10, runs = 9, listingModels = 100000, optionsModels = 200000,
         glossaryEntries = 10000;
  // Each option consumes the argument after it through ++i. An option in last place has no value,
  // matches no branch and ends in the usage text; when an option is repeated, the last value wins.
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--library") && hasValue)
      library = argv[++i];
    else if (!std::strcmp(argv[i], "--calls") && hasValue)
      calls = std::strtoul(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--text-mib") && hasValue)
      textMiB = std::strtoul(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--runs") && hasValue)
      runs = std::strtoul(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--listing-models") && hasValue)
      listingModels = std::strtoul(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--glossary-entries") && hasValue)
      glossaryEntries = std::strtoul(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--options-models") && hasValue)
      optionsModels = std::strtoul(argv[++i], nullptr, 10);
    else {
      Usage();
      return 2;
    }
  }
  // strtoul gives 0 for text that holds no number, so "--calls abc" is turned away here just like
  // "--calls 0". Zero would also leave nothing to take a median of or divide by.
  if (calls == 0 || textMiB == 0 || runs == 0 || listingModels == 0 || optionsModels == 0 ||
      glossaryEntries == 0) {
    Usage();
    return 2;
  }

  // libcurl's global set-up has to come before any other use of it, hence before the server and
  // the plug-in are started.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  TBenchServer server;
  std::string error;
  // The server must be listening before the first call into the plug-in, because the engine's port
  // cannot be changed. A port already taken counts as a set-up failure, not as a missed target.
  if (!server.Start(kEnginePort, error)) {
    std::fprintf(stderr,
                 "kalvor-bench: cannot listen on the engine's port (%s); is a server or "
                 "a test run using it?\n",
                 error.c_str());
    return 2;
  }
  TPluginLibrary plugin;
  if (!plugin.Load(library)) {
    std::fprintf(stderr, "kalvor-bench: %s: %s\n", library.c_str(), plugin.Error().c_str());
    return 2;
  }
  std::printf("library  %s\nserver   127.0.0.1:%d (in-process, answers at once, keep-alive)\n\n",
              library.c_str(), kEnginePort);

  TRoundTripResult trip;
  const std::string url = "http://127.0.0.1:" + std::to_string(kEnginePort) + "/api/generate";
  if (!MeasureRoundTrip(plugin, url, calls, trip, error)) {
    std::fprintf(stderr, "kalvor-bench: round trip: %s\n", error.c_str());
    return 1;
  }
  // Medians keep a few slow calls from deciding the result. With 105 us through the exports and
  // 100 us for the bare loop the ratio is 1.05, which meets the target.
  const double ratio = trip.LibraryMedianUs / trip.CurlMedianUs;
  std::printf("GenerateText round trip, %zu calls each\n", trip.Calls);
  std::printf("  through the exports  median %7.1f us   p90 %7.1f us   CPU %6.1f us\n",
              trip.LibraryMedianUs, trip.LibraryP90Us, trip.LibraryCpuUs);
  std::printf("  raw libcurl loop     median %7.1f us   p90 %7.1f us   CPU %6.1f us\n",
              trip.CurlMedianUs, trip.CurlP90Us, trip.CurlCpuUs);
  std::printf("  ratio %.2f (target <= %.1f: %s)\n\n", ratio, kRatioTarget,
              Verdict(ratio <= kRatioTarget));

  // The reason was already printed by ReportAnswerSizes, so only the exit code is left to give.
  if (!ReportAnswerSizes(runs))
    return 1;

  TTranslateResult translate;
  const std::string chatURL = "http://127.0.0.1:" + std::to_string(kEnginePort) + "/api/chat";
  // The option is in MiB and the measurement takes bytes: 10 becomes 10,485,760.
  if (!MeasureTranslate(plugin, server, chatURL, textMiB * 1024 * 1024, runs, translate, error)) {
    std::fprintf(stderr, "kalvor-bench: translate: %s\n", error.c_str());
    return 1;
  }
  // Taken from the size the measurement reports rather than the size asked for, so throughput and
  // memory refer to the text really used.
  const double textMiBs = static_cast<double>(translate.TextBytes) / kMiB;
  std::printf("TranslateText, %.2f MiB UTF-8 text (%zu UTF-16 units, %.1f%% from U+0080 up), "
              "%zu runs\n",
              textMiBs, translate.TextUnits,
              100.0 * static_cast<double>(translate.NonAsciiUnits) /
                  static_cast<double>(translate.TextUnits),
              translate.Cpu.Runs);
  std::printf("  request body %.2f MiB\n", static_cast<double>(translate.BodyBytes) / kMiB);
  // Throughput is judged on CPU time; wall time is only shown. 10 MiB in 0.025 CPU seconds is 400
  // MiB/s, which meets the target. Each call passes its own verdict, so first, min and median can
  // add up to three misses.
  const auto throughputLine = [&](const char* AName, double ACpu, double AWall) {
    const double throughput = textMiBs / ACpu;
    std::printf("  %-7s CPU %6.1f ms, wall %6.1f ms: %4.0f MiB/s (target >= %.0f: %s)\n", AName,
                ACpu * 1e3, AWall * 1e3, throughput, kThroughputTarget,
                Verdict(throughput >= kThroughputTarget));
  };
  throughputLine("first", translate.Cpu.First, translate.Wall.First);
  throughputLine("min", translate.Cpu.Min, translate.Wall.Min);
  throughputLine("median", translate.Cpu.Median, translate.Wall.Median);
  // The second figure is a subtraction: a 30 ms median call less 10 ms for the bare send leaves 20
  // ms for building the body and everything else.
  std::printf("  reference: the same body size sent by a bare libcurl handle: CPU %.1f ms; "
              "building the body and the rest of the call add %.1f ms (median)\n",
              translate.CurlSendCpuSeconds * 1e3,
              (translate.Cpu.Median - translate.CurlSendCpuSeconds) * 1e3);
  std::printf("  the body's length measured over the text: %.1f ms; reference one plain pass over "
              "it %.1f ms (median)\n",
              translate.LengthScanSeconds * 1e3, translate.PlainPassSeconds * 1e3);
  // Without a measured peak there is no verdict, so a kernel that refuses the reset does not count
  // as a missed target.
  if (translate.PeakMeasured) {
    // Extra memory relative to the text: 60 MiB above the starting size for a 10 MiB text is 6.0x,
    // under the limit of 8.
    const double times =
        static_cast<double>(translate.PeakExtraBytes) / static_cast<double>(translate.TextBytes);
    std::printf("  peak memory %.1f MiB above the resident size before the call = %.1fx the "
                "text (target <= %.0fx: %s)\n",
                static_cast<double>(translate.PeakExtraBytes) / kMiB, times, kMemoryTarget,
                Verdict(times <= kMemoryTarget));
  } else {
    std::printf("  peak memory not measured (the kernel refused to reset the peak)\n");
  }

  TListingResult listing;
  if (!MeasureListing(listingModels, runs, listing, error)) {
    std::fprintf(stderr, "kalvor-bench: listing: %s\n", error.c_str());
    return 1;
  }
  // The limit is in the text as 500 ms and in the check as 0.5 seconds; the two must be changed
  // together.
  std::printf("\nListing, %zu models (%.2f MiB answer), median of %zu\n", listing.Models,
              static_cast<double>(listing.AnswerBytes) / kMiB, runs);
  std::printf("  read and named %.1f ms; reference parse and copy %.1f ms; ratio %.2f "
              "(target < 500 ms: %s)\n",
              listing.CatalogueSeconds * 1e3, listing.ReferenceSeconds * 1e3,
              listing.CatalogueSeconds / listing.ReferenceSeconds,
              Verdict(listing.CatalogueSeconds < 0.5));

  TGlossaryFilterResult glossary;
  // A UTF-16 unit takes two bytes, so the byte count is halved: 10 MiB of text is 5,242,880 units.
  // The report doubles the units again to print MiB.
  if (!MeasureGlossaryFilter(glossaryEntries, textMiB * 1024 * 1024 / 2, runs, glossary, error)) {
    std::fprintf(stderr, "kalvor-bench: glossary: %s\n", error.c_str());
    return 1;
  }
  std::printf("\nGlossary cut to a segment, %zu entries, %.1f MiB of UTF-16 text, %zu runs (%zu "
              "entries kept)\n",
              glossary.Entries, static_cast<double>(glossary.SegmentUnits * 2) / kMiB,
              glossary.Filter.Runs, glossary.KeptEntries);
  // The verdict rests on the median filter time alone. The single scan and the term-by-term figure
  // are there for scale, the latter in seconds while the others are in milliseconds.
  std::printf("  first %.0f ms, median %.0f ms; reference one scan of the segment %.0f ms "
              "(ratio %.1f); each term on its own about %.1f s (target < %.0f ms: %s)\n",
              glossary.Filter.First * 1e3, glossary.Filter.Median * 1e3,
              glossary.OneScan.Median * 1e3, glossary.Filter.Median / glossary.OneScan.Median,
              glossary.PerTermSeconds, kGlossaryTargetMs,
              Verdict(glossary.Filter.Median * 1e3 < kGlossaryTargetMs));

  TOptionsPageResult page;
  if (!MeasureOptionsPage(optionsModels, runs, page, error)) {
    std::fprintf(stderr, "kalvor-bench: options page: %s\n", error.c_str());
    return 1;
  }
  std::printf("\nOptions page, %zu installed models (%.2f MiB of UTF-16), %zu runs\n", page.Models,
              static_cast<double>(page.PageUnits * 2) / kMiB, page.Seconds.Runs);
  // Judged on the first run, not the median, so work saved for later runs cannot hide a slow first
  // page.
  std::printf("  first %.1f ms, min %.1f ms, median %.1f ms (target < %.0f ms: %s)\n",
              page.Seconds.First * 1e3, page.Seconds.Min * 1e3, page.Seconds.Median * 1e3,
              kOptionsPageTargetMs, Verdict(page.Seconds.First * 1e3 < kOptionsPageTargetMs));

  TResolutionResult resolution;
  // Uses its own run count, which --runs does not change. Only the first call builds the index, so
  // among 101 calls the median shows the cost of a lookup.
  if (!MeasureResolution(listingModels, kResolutionRuns, resolution, error)) {
    std::fprintf(stderr, "kalvor-bench: resolution: %s\n", error.c_str());
    return 1;
  }
  std::printf("\nModel resolution, %zu installed models, %zu calls\n", resolution.Models,
              resolution.Seconds.Runs);
  std::printf("  first (index built) %.2f ms, min %.4f ms, median %.4f ms (reference: one scan "
              "of the list per call, %.0f ms before the index; target: no per-call scan, "
              "median < %.1f ms: %s)\n",
              resolution.Seconds.First * 1e3, resolution.Seconds.Min * 1e3,
              resolution.Seconds.Median * 1e3, kScanReferenceMs, kResolutionTargetMs,
              Verdict(resolution.Seconds.Median * 1e3 < kResolutionTargetMs));
  TTranslationChecksResult checks;
  // The size is fixed, whatever --text-mib says. The same call also measures twice the units and
  // twice the items for the growth check below.
  if (!MeasureTranslationChecks(1024 * 1024, 10000, runs, checks, error)) {
    std::fprintf(stderr, "kalvor-bench: translation checks: %s\n", error.c_str());
    return 1;
  }
  // Items is printed twice because the segment carries one number after each placeholder.
  std::printf("\nTranslation checks, %zu UTF-16 units with %zu placeholders and %zu numbers, "
              "median of %zu\n",
              checks.Units, checks.Items, checks.Items, checks.Checks.Runs);
  std::printf("  segment read and answer checked %.1f ms (first %.1f ms); reference lower-case "
              "pass %.1f ms; ratio %.1f\n",
              checks.Checks.Median * 1e3, checks.Checks.First * 1e3, checks.Reference.Median * 1e3,
              checks.Checks.Median / checks.Reference.Median);
  // Doubling the text should double the time; the limit of 2.6 leaves room for noise. 40 ms
  // growing to 84 ms is 2.10 and passes, while quadratic growth would come near 4 and miss.
  std::printf("  at twice the size %.1f ms = %.2fx (reference %.2fx; linear: about 2: %s)\n",
              checks.DoubleChecks.Median * 1e3, checks.DoubleChecks.Median / checks.Checks.Median,
              checks.DoubleReference.Median / checks.Reference.Median,
              Verdict(checks.DoubleChecks.Median / checks.Checks.Median < 2.6));
  // Taken down in the reverse order of set-up: the plug-in goes while its server still runs, and
  // libcurl's global state goes last.
  plugin.Unload();
  server.Stop();
  curl_global_cleanup();
  if (gMissed > 0) {
    std::printf("\n%d target%s MISSED\n", gMissed, gMissed == 1 ? "" : "s");
    return 1;
  }
  std::printf("\nevery target met\n");
  return 0;
}
