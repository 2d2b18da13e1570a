#include "PullStatusLine.h"

#include "JsonRead.h"
#include "platform/ParseInt.h"

#include <limits>
#include <optional>

namespace kalvor {

namespace {

// A member taken as text and read as an integer: 0 when that text is not one.
std::optional<int64_t> IntegerMember(const TJsonValue& AObject, const char* AName) {
  const TJsonValue* member = JsonMember(AObject, AName);
  if (!member)
    return std::nullopt;
  if (member->IsInt64())
    return member->GetInt64();
  if (const auto text = JsonString(*member))
    return ParseDecimal(*text, std::numeric_limits<int64_t>::min(),
                        std::numeric_limits<int64_t>::max())
        .value_or(0);
  return 0;
}

bool Contains(std::u16string_view AText, std::u16string_view APart) {
  return AText.find(APart) != std::u16string_view::npos;
}

} // namespace

TPullStatusLine ReadPullStatusLine(std::string_view ALine) {
  TPullStatusLine result;
  TJsonReader reader;
  if (!reader.Parse(ALine))
    return result;
  const TJsonDocument& document = reader.Document();
  if (const auto status = JsonStringMember(document, "status")) {
    if (*status == u"success") {
      result.Kind = TPullStatusLine::TKind::Success;
      return result;
    }
    if (!Contains(*status, u"downloading") && !Contains(*status, u"pulling"))
      return result;
    const auto total = IntegerMember(document, "total");
    const auto completed = IntegerMember(document, "completed");
    if (!total || !completed || *total == 0)
      return result;
    result.Kind = TPullStatusLine::TKind::Progress;
    result.Percent = PullPercent(*completed, *total);
    return result;
  }
  if (auto error = JsonStringMember(document, "error")) {
    result.Kind = TPullStatusLine::TKind::Error;
    result.Error = std::move(*error);
  }
  return result;
}

int32_t PullPercent(int64_t ACompleted, int64_t ATotal) {
  if (ATotal == 0)
    return 0;
  // On magnitudes, which hold every int64_t value including the most negative one.
  const auto magnitude = [](int64_t AValue) {
    return AValue < 0 ? 0 - static_cast<uint64_t>(AValue) : static_cast<uint64_t>(AValue);
  };
  const uint64_t completed = magnitude(ACompleted);
  const uint64_t total = magnitude(ATotal);
  const bool negative = (ACompleted < 0) != (ATotal < 0);
  constexpr uint64_t kLimit = uint64_t{1} << 31; // beyond every 32-bit result

  // completed * 100 / total = whole * 100 + rest * 100 / total, with rest < total.
  const uint64_t whole = completed / total;
  const uint64_t rest = completed % total;
  uint64_t percent = kLimit;
  if (whole <= kLimit / 100) {
    // rest * 100 / total: add rest a hundred times and count how often the sum passes total.
    // Both are below total <= 2^63, so no sum overflows.
    percent = whole * 100;
    uint64_t sum = 0;
    for (int i = 0; i < 100; ++i) {
      sum += rest;
      if (sum >= total) {
        sum -= total;
        ++percent;
      }
    }
  }
  if (negative)
    return percent >= kLimit ? std::numeric_limits<int32_t>::min() : -static_cast<int32_t>(percent);
  return percent >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(percent);
}

} // namespace kalvor
