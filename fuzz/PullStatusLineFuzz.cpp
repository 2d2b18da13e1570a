// Fuzz target: one line of the model download's status stream, and the percentage it gives.
#include "FuzzBytes.h"
#include "FuzzCheck.h"

#include "platform/Utf16.h"
#include "json/PullStatusLine.h"

#include <rapidjson/document.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

using namespace kalvor;

namespace {

// A 64-bit count times 100 needs up to 71 bits with its sign, so the expected value is worked out
// in a type where neither the product nor INT64_MIN / -1 can overflow.
__extension__ typedef __int128 TInt128;

// completed * 100 / total, truncated towards zero and clamped, in 128 bits.
int32_t ExpectedPercent(int64_t ACompleted, int64_t ATotal) {
  // ATotal must not be 0. Division drops the fraction on both sides of zero: 2 of 3 gives 66, -2
  // of 3 gives -66.
  const TInt128 percent = static_cast<TInt128>(ACompleted) * 100 / ATotal;
  // The clamp has to come before the narrowing cast: 50000000 of 1 is 5000000000 percent, which
  // becomes 2147483647.
  if (percent > std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  if (percent < std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(percent);
}

// An integer member by the documented rule: an integer, or a text of one, else 0.
std::optional<int64_t> StrictInteger(const rapidjson::Value& AObject, const char* AName) {
  const auto member = AObject.FindMember(AName);
  // A missing member differs from an unreadable one: without it there is no progress at all, while
  // an unreadable value counts as 0.
  if (member == AObject.MemberEnd())
    return std::nullopt;
  const rapidjson::Value& value = member->value;
  if (value.IsInt64())
    return value.GetInt64();
  if (!value.IsString())
    return 0;
  const char* first = value.GetString();
  const char* const last = first + value.GetStringLength();
  // from_chars takes a minus but no plus, so one plus is stepped over. "+5" reads as 5; "+-5"
  // keeps its plus and ends as 0.
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
    ++first;
  int64_t number = 0;
  const auto [end, error] = std::from_chars(first, last, number);
  // The whole text must be used up: "12a", an empty text and a number past 64 bits all give 0.
  return error == std::errc() && end == last ? number : 0;
}

// What a strict parse reads, for lines it can read (no lone surrogate escapes).
bool StrictLine(std::string_view ALine, TPullStatusLine& ALineRead) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(ALine.data(), ALine.size());
  if (document.HasParseError())
    return false;
  ALineRead = TPullStatusLine();
  if (!document.IsObject())
    return true;
  const auto status = document.FindMember("status");
  if (status != document.MemberEnd() && status->value.IsString()) {
    const std::string_view text(status->value.GetString(), status->value.GetStringLength());
    if (text == "success") {
      ALineRead.Kind = TPullStatusLine::TKind::Success;
      return true;
    }
    // A status that is text settles the line here, so an "error" member beside it is ignored.
    if (text.find("downloading") == text.npos && text.find("pulling") == text.npos)
      return true;
    const auto total = StrictInteger(document, "total");
    const auto completed = StrictInteger(document, "completed");
    // A total of 0, whether sent or the result of an unreadable value, leaves the line at its
    // default and keeps the division defined.
    if (total && completed && *total != 0) {
      ALineRead.Kind = TPullStatusLine::TKind::Progress;
      ALineRead.Percent = ExpectedPercent(*completed, *total);
    }
    return true;
  }
  const auto error = document.FindMember("error");
  if (error != document.MemberEnd() && error->value.IsString()) {
    ALineRead.Kind = TPullStatusLine::TKind::Error;
    ALineRead.Error = Utf8ToUtf16({error->value.GetString(), error->value.GetStringLength()});
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view line(reinterpret_cast<const char*>(AData), ASize);
  const TPullStatusLine read = ReadPullStatusLine(line);
  // These two checks hold for every input, including lines the strict parse rejects.
  if (read.Kind != TPullStatusLine::TKind::Error)
    FUZZ_CHECK(read.Error.empty());
  if (read.Kind != TPullStatusLine::TKind::Progress)
    FUZZ_CHECK(read.Percent == 0);
  TPullStatusLine strict;
  if (StrictLine(line, strict)) {
    FUZZ_CHECK(read.Kind == strict.Kind);
    FUZZ_CHECK(read.Percent == strict.Percent);
    FUZZ_CHECK(read.Error == strict.Error);
  }

  // The first sixteen bytes as two numbers, extremes included.
  fuzz::TFuzzBytes bytes(AData, ASize);
  // The input is read again from its start, low byte first: eight bytes for the completed count,
  // then eight for the total.
  int64_t numbers[2];
  for (int64_t& number : numbers) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
      bits |= uint64_t(bytes.Byte()) << (8 * i);
    std::memcpy(&number, &bits, sizeof number);
  }
  // Zero is split off because ExpectedPercent would divide by it.
  if (numbers[1] != 0)
    FUZZ_CHECK(PullPercent(numbers[0], numbers[1]) == ExpectedPercent(numbers[0], numbers[1]));
  else
    FUZZ_CHECK(PullPercent(numbers[0], 0) == 0);
  return 0;
}
