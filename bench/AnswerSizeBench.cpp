// Large answers received by the REST request (the engine's transport) against a bare libcurl
// handle collecting the same bytes into a fresh string: CPU per byte of the receiving thread and
// its page faults, for answer sizes that should cost the same per byte.
#include "Bench.h"
#include "ProcessStats.h"

#include "net/RESTClient.h"
#include "platform/Utf16.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kalvor::bench {

namespace {

size_t Collect(char* AData, size_t ASize, size_t ACount, void* AOut) {
  static_cast<std::string*>(AOut)->append(AData, ASize * ACount);
  return ASize * ACount;
}

double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

struct TSample {
  double CpuSeconds;
  double Faults;
};

template <typename TCall> bool Sample(TCall ACall, TSample& ASample) {
  const double cpu = ThreadCpuSeconds();
  const long faults = ThreadMinorFaults();
  if (!ACall())
    return false;
  ASample = {ThreadCpuSeconds() - cpu, static_cast<double>(ThreadMinorFaults() - faults)};
  return true;
}

} // namespace

bool MeasureAnswerSizes(const std::string& ABaseURL, const std::vector<size_t>& ASizes,
                        size_t ARuns, std::vector<TAnswerSizeResult>& AResults,
                        std::string& AError) {
  TRESTClient client;
  client.BaseURL = Utf8ToUtf16(ABaseURL);
  TRESTResponse response;
  TRESTRequest request(client, response);
  request.Method = TRESTMethod::Get;

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  CURL* easy = handle.get();
  std::string answer;
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);

  for (const size_t size : ASizes) {
    const std::string resource = "bench/fill/" + std::to_string(size);
    const std::string url = ABaseURL + "/" + resource;
    request.Resource = Utf8ToUtf16(resource);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    auto libraryCall = [&] {
      const bool ok = !request.Execute().Failed() && response.RawContent.size() == size;
      // The caller takes the body and lets it go, as the engine does.
      std::string().swap(response.RawContent);
      return ok;
    };
    auto curlCall = [&] {
      std::string().swap(answer);
      const bool ok = curl_easy_perform(easy) == CURLE_OK && answer.size() == size;
      std::string().swap(answer);
      return ok;
    };
    std::vector<double> libraryCpu, curlCpu, libraryFaults, curlFaults;
    // One call each first: connections open. Then alternating, so drift hits both alike.
    TSample sample{};
    if (!Sample(libraryCall, sample) || !Sample(curlCall, sample)) {
      AError = "a warm-up call for " + std::to_string(size) + " bytes failed";
      return false;
    }
    for (size_t run = 0; run < ARuns; ++run) {
      if (!Sample(libraryCall, sample)) {
        AError = "the REST request failed for " + std::to_string(size) + " bytes";
        return false;
      }
      libraryCpu.push_back(sample.CpuSeconds);
      libraryFaults.push_back(sample.Faults);
      if (!Sample(curlCall, sample)) {
        AError = "the libcurl reference failed for " + std::to_string(size) + " bytes";
        return false;
      }
      curlCpu.push_back(sample.CpuSeconds);
      curlFaults.push_back(sample.Faults);
    }
    TAnswerSizeResult result;
    result.Bytes = size;
    result.Runs = ARuns;
    result.LibraryNsPerByte = Median(libraryCpu) * 1e9 / static_cast<double>(size);
    result.CurlNsPerByte = Median(curlCpu) * 1e9 / static_cast<double>(size);
    result.LibraryFaults = Median(libraryFaults);
    result.CurlFaults = Median(curlFaults);
    AResults.push_back(result);
  }
  return true;
}

} // namespace kalvor::bench
