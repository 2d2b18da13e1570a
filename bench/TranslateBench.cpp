// TranslateText of a large text with non-ASCII characters through the library's exports: CPU
// time of the calling thread (building the messages and the body, sending it) and peak memory.
#include "Bench.h"
#include "BenchServer.h"
#include "ProcessStats.h"

#include "platform/Utf16.h"
#include "json/JsonBody.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace kalvor::bench {

namespace {

// Mostly Latin text with umlauts, accents, typographic quotes, Greek, Cyrillic, Japanese,
// text that looks like markup and characters that JSON escapes. No real tag: the bench server's
// short answer could not give them back, and the translation would rightly fail.
constexpr char kParagraph[] =
    "Die \xC3\x9C"
    "bersetzung gro\xC3\x9F"
    "er Dokumente pr\xC3\xBC"
    "ft, ob Umlaute wie "
    "\xC3\xA4, \xC3\xB6, \xC3\xBC und das \xC3\x9F erhalten bleiben. Le gar\xC3\xA7on mange une "
    "cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
    "e \xC3\xA0 c\xC3\xB4t\xC3\xA9 de l\xE2\x80\x99"
    "\xC3\xA9glise. "
    "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xCE\xBA\xCF\x8C\xCF\x83"
    "\xCE\xBC\xCE\xB5, \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80, "
    "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE4\xB8\x96\xE7\x95\x8C\xE3\x80"
    "\x82 "
    "a < b and c > d & \"quotes\" and a\ttab stay as they are.\r\n";

std::string SampleText(size_t ABytes) {
  const std::string paragraph = kParagraph;
  std::string text;
  text.reserve(ABytes);
  while (text.size() + paragraph.size() <= ABytes)
    text += paragraph;
  return text;
}

size_t Discard(char*, size_t ASize, size_t ACount, void*) {
  return ASize * ACount;
}

double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

} // namespace

namespace {

// Thread CPU of sending ABody ARuns times on one reused handle, median.
double CurlSendCpuSeconds(const std::string& AURL, const std::string& ABody, size_t ARuns) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  curl_slist* headers = nullptr;
  for (const char* header :
       {"Accept: application/json", "Content-Type: application/json", "Expect:"})
    headers = curl_slist_append(headers, header);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                         curl_slist_free_all);
  CURL* easy = handle.get();
  curl_easy_setopt(easy, CURLOPT_URL, AURL.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, ABody.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ABody.size()));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
  std::vector<double> cpu;
  curl_easy_perform(easy); // connection open, buffers warm
  for (size_t run = 0; run < ARuns; ++run) {
    const double start = ThreadCpuSeconds();
    curl_easy_perform(easy);
    cpu.push_back(ThreadCpuSeconds() - start);
  }
  return Median(cpu);
}

} // namespace

bool MeasureTranslate(TPluginLibrary& ALibrary, TBenchServer& AServer, const std::string& AChatURL,
                      size_t ATextBytes, size_t ARuns, TTranslateResult& AResult,
                      std::string& AError) {
  std::u16string text;
  {
    const std::string utf8 = SampleText(ATextBytes);
    AResult.TextBytes = utf8.size();
    text = Utf8ToUtf16(utf8);
  }
  AResult.TextUnits = text.size();
  AResult.NonAsciiUnits = static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char16_t c) { return c >= 128; }));

  std::vector<double> cpu, wall;
  for (size_t run = 0; run < ARuns; ++run) {
    // The first call is the one whose memory counts: later ones may reuse what it left behind.
    if (run == 0)
      AResult.PeakMeasured = ResetPeakResident();
    const size_t residentBefore = ResidentBytes();
    const double cpuStart = ThreadCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    const char16_t* out = nullptr;
    const TKalvorBool ok = ALibrary.TranslateText(text.c_str(), u"DE", u"EN", u"", &out);
    cpu.push_back(ThreadCpuSeconds() - cpuStart);
    wall.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
    if (run == 0 && AResult.PeakMeasured) {
      const size_t peak = PeakResidentBytes();
      AResult.PeakExtraBytes = peak > residentBefore ? peak - residentBefore : 0;
    }
    if (ok != kKalvorTrue) {
      AError = "TranslateText failed: " + Utf16ToUtf8(ALibrary.GetLastEngineError());
      return false;
    }
  }
  AResult.BodyBytes = AServer.LastBodySize();
  AResult.Cpu = FiguresOf(cpu);
  AResult.Wall = FiguresOf(wall);
  // Same size, plain ASCII: what building the body adds is the difference.
  std::string body = "{\"messages\":\"" + std::string(AResult.BodyBytes - 17, 'a') + "\"}";
  AResult.CurlSendCpuSeconds = CurlSendCpuSeconds(AChatURL, body, ARuns);
  std::vector<double> scan, pass;
  for (size_t run = 0; run < ARuns; ++run) {
    double start = ThreadCpuSeconds();
    volatile size_t length = JsonEscapedLength(text);
    scan.push_back(ThreadCpuSeconds() - start);
    start = ThreadCpuSeconds();
    volatile size_t wide = static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char16_t c) { return c >= 128; }));
    pass.push_back(ThreadCpuSeconds() - start);
    (void)length;
    (void)wide;
  }
  AResult.LengthScanSeconds = Median(scan);
  AResult.PlainPassSeconds = Median(pass);
  return true;
}

} // namespace kalvor::bench
