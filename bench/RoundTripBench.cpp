// GenerateText through the library's exports against a bare libcurl loop sending the same bytes.
#include "Bench.h"
#include "ProcessStats.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace kalvor::bench {

namespace {

// What the engine sends for GenerateText("Hello", "") with no models installed.
constexpr char kBody[] = R"({"model":"llama3.2","options":{},"prompt":"Hello","stream":false})";
// Short alternating blocks: a noisy moment of the machine then hits both sides alike.
constexpr size_t kBlock = 50;
constexpr size_t kWarmUpCalls = 500;

// libcurl may deliver an answer in several pieces, hence the append. Returning fewer bytes than
// were offered would make it abort the transfer.
size_t Collect(char* AData, size_t ASize, size_t ACount, void* AOut) {
  static_cast<std::string*>(AOut)->append(AData, ASize * ACount);
  return ASize * ACount;
}

// Takes the value at the rounded-down rank: 1000 values and 0.9 give 899.1, so index 899.
// nth_element puts just that value in place, without a full sort, and works on a copy, so the
// caller's order stays. AValues must not be empty, as size() - 1 would wrap.
double Percentile(std::vector<double> AValues, double AFraction) {
  const size_t at = static_cast<size_t>(AFraction * static_cast<double>(AValues.size() - 1));
  std::nth_element(AValues.begin(), AValues.begin() + static_cast<long>(at), AValues.end());
  return AValues[at];
}

double MicrosecondsSince(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - AStart)
      .count();
}

} // namespace

bool MeasureRoundTrip(TPluginLibrary& ALibrary, const std::string& AGenerateURL, size_t ACalls,
                      TRoundTripResult& AResult, std::string& AError) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  curl_slist* headers = nullptr;
  // A name with nothing after the colon removes that header, so libcurl never adds an Expect and
  // waits for the server's go-ahead.
  for (const char* header : {"Accept: application/json", "Accept-Charset: UTF-8",
                             "Content-Type: application/json", "Expect:"})
    headers = curl_slist_append(headers, header);
  // libcurl keeps only the pointer to the list, which therefore has to live until the last
  // transfer.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                         curl_slist_free_all);
  std::string answer;
  CURL* easy = handle.get();
  curl_easy_setopt(easy, CURLOPT_URL, AGenerateURL.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "CorvantaAIClient");
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Not copied by libcurl; the constant lives for the whole program. The size passed next leaves
  // out the terminating zero.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, kBody);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sizeof kBody - 1));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);

  auto curlCall = [&] {
    // Empties the string but in practice keeps its memory, so later calls need no new allocation
    // for the answer.
    answer.clear();
    return curl_easy_perform(easy) == CURLE_OK && !answer.empty();
  };
  auto libraryCall = [&] {
    const char16_t* out = nullptr;
    // An empty text counts as a failure, as does an empty answer on the libcurl side.
    return ALibrary.GenerateText(u"Hello", u"", &out) == kKalvorTrue && out && *out;
  };

  // Warm both sides up: connections open, caches filled.
  for (size_t i = 0; i < kWarmUpCalls; ++i)
    if (!curlCall() || !libraryCall()) {
      AError = "a warm-up call failed";
      return false;
    }

  std::vector<double> libraryUs, curlUs;
  double libraryCpu = 0, curlCpu = 0;
  // Reserved ahead so that no vector grows inside a timed block.
  libraryUs.reserve(ACalls);
  curlUs.reserve(ACalls);
  while (libraryUs.size() < ACalls) {
    // The last block takes the rest: 120 calls run as 50, 50 and 20 on each side. Both vectors
    // grow by the same block, so testing one of them is enough.
    const size_t block = std::min(kBlock, ACalls - libraryUs.size());
    // CPU time is read around the block and wall time around each call. The block's figure thus
    // includes the clock reads and the push_back, alike on both sides, but not the work of other
    // threads.
    double cpuStart = ThreadCpuSeconds();
    for (size_t i = 0; i < block; ++i) {
      const auto start = std::chrono::steady_clock::now();
      if (!libraryCall()) {
        AError = "GenerateText failed during the measurement";
        return false;
      }
      libraryUs.push_back(MicrosecondsSince(start));
    }
    libraryCpu += ThreadCpuSeconds() - cpuStart;
    cpuStart = ThreadCpuSeconds();
    for (size_t i = 0; i < block; ++i) {
      const auto start = std::chrono::steady_clock::now();
      if (!curlCall()) {
        AError = "the libcurl loop failed during the measurement";
        return false;
      }
      curlUs.push_back(MicrosecondsSince(start));
    }
    curlCpu += ThreadCpuSeconds() - cpuStart;
  }
  AResult.Calls = ACalls;
  AResult.LibraryMedianUs = Percentile(libraryUs, 0.5);
  AResult.CurlMedianUs = Percentile(curlUs, 0.5);
  AResult.LibraryP90Us = Percentile(libraryUs, 0.9);
  AResult.CurlP90Us = Percentile(curlUs, 0.9);
  // Seconds over all blocks become a mean per call: 0.05 s for 1000 calls is 50 microseconds.
  AResult.LibraryCpuUs = libraryCpu * 1e6 / static_cast<double>(ACalls);
  AResult.CurlCpuUs = curlCpu * 1e6 / static_cast<double>(ACalls);
  return true;
}

} // namespace kalvor::bench
