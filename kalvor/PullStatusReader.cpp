/*
 * Turns the status stream of a model download into progress percentages and error texts. Feed cuts
 * the incoming bytes into lines and carries an unfinished one over in fTail, and Finish hands over
 * what is left at the end. ReadPullStatusLine interprets one such line on its own, without any
 * state, and PullPercent does its arithmetic for the full 64-bit range.
 */
#include "PullStatusReader.h"

#include "engine/Text.h"
#include "json/JsonRead.h"

#include <limits>
#include <optional>

namespace kalvor {

void TPullStatusReader::Feed(std::string_view AData, const TLineHandler& AOnLine) {
  size_t start = 0;
  while (start < AData.size()) {
    const size_t lineFeed = AData.find('\n', start);
    const bool ended = lineFeed != std::string_view::npos;
    // Without a line feed the piece is the rest of the data and the loop ends after it.
    const std::string_view piece =
        AData.substr(start, ended ? lineFeed - start : std::string_view::npos);
    start = ended ? lineFeed + 1 : AData.size();

    // Tested before anything is appended, so fTail never grows past the limit; a line of exactly
    // kMaxLineBytes still passes.
    if (!fDroppingLine && fTail.size() + piece.size() > kMaxLineBytes) {
      fTail.clear();
      fDroppingLine = true;
    }
    if (fDroppingLine) {
      // An overlong line that ends within this same piece is dropped here at once, and the next
      // line is read normally.
      fDroppingLine = !ended;
      continue;
    }
    if (!ended) {
      fTail.append(piece);
    } else if (fTail.empty()) {
      // A line that lies whole in AData is handed over without a copy. The view is good only
      // during the call, as is the one into fTail below, which is cleared right afterwards.
      AOnLine(piece);
    } else {
      fTail.append(piece);
      AOnLine(fTail);
      fTail.clear();
    }
  }
}

// The rest of an overlong line is not handed over. The reset leaves the reader ready for another
// stream.
void TPullStatusReader::Finish(const TLineHandler& AOnLine) {
  if (!fDroppingLine && !fTail.empty())
    AOnLine(fTail);
  Reset();
}

void TPullStatusReader::Reset() {
  fTail.clear();
  fDroppingLine = false;
}

namespace {

std::optional<int64_t> DecimalInt64(std::u16string_view AText) {
  size_t at = 0;
  const bool negative = !AText.empty() && AText[0] == u'-';
  if (!AText.empty() && (AText[0] == u'-' || AText[0] == u'+'))
    at = 1;
  if (at == AText.size())
    return std::nullopt;
  // Accumulated as a negative number, whose range includes the most negative value.
  int64_t value = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (; at < AText.size(); ++at) {
    const char16_t c = AText[at];
    if (c < u'0' || c > u'9')
      return std::nullopt;
    const int digit = c - u'0';
    // Refuses a digit that would overflow. With kMin ending in 808, a value of -922337203685477580
    // still takes an 8 but not a 9.
    if (value < (kMin + digit) / 10)
      return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The most negative value has no positive counterpart in 64 bits.
    if (value == kMin)
      return std::nullopt;
    value = -value;
  }
  return value;
}

// A member taken as text and read as an integer: 0 when that text is not one.
std::optional<int64_t> IntegerMember(const TJsonValue& AObject, const char* AName) {
  // A missing member gives no value, while one that is present but not an integer gives 0; the
  // caller treats the two differently for "completed".
  const TJsonValue* member = JsonMember(AObject, AName);
  if (!member)
    return std::nullopt;
  if (member->IsInt64())
    return member->GetInt64();
  if (const auto text = JsonString(*member))
    return DecimalInt64(*text).value_or(0);
  return 0;
}

} // namespace

TPullStatusLine ReadPullStatusLine(std::string_view ALine) {
  TPullStatusLine result;
  TJsonReader reader;
  if (!reader.Parse(ALine))
    return result;
  const TJsonDocument& document = reader.Document();
  // A status decides the line: when there is one, "error" is not looked at.
  if (const auto status = JsonStringMember(document, "status")) {
    if (!ContainsText(*status, u"downloading") && !ContainsText(*status, u"pulling"))
      return result;
    const auto total = IntegerMember(document, "total");
    const auto completed = IntegerMember(document, "completed");
    // Lines such as "pulling manifest" that carry no sizes yield no progress; a zero total would
    // leave nothing to divide by.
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

// Percentage rounded toward zero and clamped to 32 bits; 1 of 3 gives 33, 3 of 2 gives 150.
int32_t PullPercent(int64_t ACompleted, int64_t ATotal) {
  if (ATotal == 0)
    return 0;
  const bool negative = (ACompleted < 0) != (ATotal < 0) && ACompleted != 0;
  // Magnitudes are taken in unsigned arithmetic, because negating the most negative int64_t would
  // overflow.
  const uint64_t completed =
      ACompleted < 0 ? 0 - static_cast<uint64_t>(ACompleted) : static_cast<uint64_t>(ACompleted);
  const uint64_t total =
      ATotal < 0 ? 0 - static_cast<uint64_t>(ATotal) : static_cast<uint64_t>(ATotal);
  constexpr uint64_t kLimit = uint64_t{1} << 31; // beyond every 32-bit result
  const uint64_t whole = completed / total;
  const uint64_t rest = completed % total;
  uint64_t magnitude = kLimit;
  if (whole < kLimit) {
    // rest * 100 / total by doubling and adding, so no intermediate value exceeds 2 * total.
    uint64_t quotient = 0;
    uint64_t remainder = 0;
    // Walks the seven bits of 100 from the top. After each step quotient * total + remainder
    // equals rest times the bits read so far; for 1 of 3 the quotient runs 0, 1, 2, 4, 8, 16, 33.
    for (int bit = 6; bit >= 0; --bit) {
      quotient <<= 1;
      if (remainder >= total - remainder) {
        remainder -= total - remainder;
        ++quotient;
      } else {
        remainder <<= 1;
      }
      if ((100 >> bit) & 1) {
        if (remainder >= total - rest) {
          remainder -= total - rest;
          ++quotient;
        } else {
          remainder += rest;
        }
      }
    }
    // Cannot overflow, as whole is below 2^31 here.
    magnitude = whole * 100 + quotient;
  }
  if (negative)
    return magnitude >= kLimit ? std::numeric_limits<int32_t>::min()
                               : -static_cast<int32_t>(magnitude);
  return magnitude >= kLimit ? std::numeric_limits<int32_t>::max()
                             : static_cast<int32_t>(magnitude);
}

} // namespace kalvor
