/*
 * Parsing happens in two stages: ParamList only cuts the text into raw items, and names and
 * numbers are looked at when a caller asks for a value. ParamFloat, ParamInt and ParamStr each go
 * through TParamList::Value, which scans the items again on each call. The two number readers
 * return nullopt for text they reject, and the Param functions turn that into the caller's
 * default.
 */
#include "ParamList.h"

#include "platform/Locale.h"
#include "platform/ParseFloat.h"
#include "platform/ParseInt.h"

#include <cstdint>
#include <string>

namespace kalvor {

namespace {

constexpr char16_t kSeparator = u'\r';
constexpr char16_t kQuote = u'"';

// Reads a quoted item starting at AText[APos] == '"'; leaves APos after the closing quote.
std::u16string ReadQuoted(std::u16string_view AText, size_t& APos) {
  std::u16string item;
  ++APos;
  // Inside quotes a separator is an ordinary character, and a doubled quote stands for one quote:
  // "a""b" reads as a"b. Without a closing quote the item runs to the end of the text.
  while (APos < AText.size()) {
    const char16_t c = AText[APos++];
    if (c != kQuote) {
      item.push_back(c);
    } else if (APos < AText.size() && AText[APos] == kQuote) {
      item.push_back(kQuote);
      ++APos;
    } else {
      break;
    }
  }
  return item;
}

} // namespace

std::optional<std::u16string> TParamList::Value(std::u16string_view AName) const {
  for (const auto& item : fItems) {
    // Only the first equals sign divides the item, so a=b=c has the name a and the value b=c. An
    // item without one can never match.
    const size_t equals = item.find(u'=');
    if (equals == std::u16string::npos)
      continue;
    if (SameTextUserLocale(std::u16string_view(item).substr(0, equals), AName))
      return item.substr(equals + 1);
  }
  return std::nullopt;
}

std::unique_ptr<TParamList> ParamList(std::u16string_view AText) {
  std::vector<std::u16string> items;
  size_t pos = 0;
  while (pos < AText.size()) {
    if (AText[pos] == kQuote) {
      items.push_back(ReadQuoted(AText, pos));
      // Text after the closing quote, up to the next separator, is an item of its own.
      if (pos < AText.size() && AText[pos] != kSeparator)
        continue;
    } else {
      // A quote that is not the first character of an item gets no special treatment here and
      // stays in the text.
      const size_t end = std::min(AText.find(kSeparator, pos), AText.size());
      items.emplace_back(AText.substr(pos, end - pos));
      pos = end;
    }
    if (pos >= AText.size())
      break;
    ++pos; // the separator
    // A separator at the very end still opens a last, empty item: "a\r" gives two items, while an
    // empty text gives none.
    if (pos == AText.size())
      items.emplace_back();
  }
  return std::make_unique<TParamList>(std::move(items));
}

std::optional<double> TextToFloat(std::u16string_view AText) {
  size_t first = 0, last = AText.size();
  while (first < last && AText[first] == u' ')
    ++first;
  while (last > first && AText[last - 1] == u' ')
    --last;
  return ParseFloat(AText.substr(first, last - first), UserDecimalSeparator());
}

std::optional<int32_t> TextToInt(std::u16string_view AText) {
  size_t i = 0;
  const size_t n = AText.size();
  while (i < n && AText[i] == u' ')
    ++i;
  bool negative = false;
  if (i < n && (AText[i] == u'+' || AText[i] == u'-'))
    negative = AText[i++] == u'-';
  // The prefix follows the sign, so -$10 and -0x10 both mean -16.
  int base = 10;
  if (i < n && AText[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && AText[i] == u'0' && (AText[i + 1] == u'x' || AText[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // The most negative value has no positive counterpart, so the limit depends on the sign.
  const uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
  const auto value = ParseDigits(AText.substr(i), base, limit);
  if (!value)
    return std::nullopt;
  // Negating in 64 bits lets 2147483648 become INT32_MIN without overflow.
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(*value)
                                       : static_cast<int64_t>(*value));
}

double ParamFloat(const TParamList& AList, std::u16string_view AName, double ADefault) {
  return TextToFloat(AList.Value(AName).value_or(u"")).value_or(ADefault);
}

int32_t ParamInt(const TParamList& AList, std::u16string_view AName, int32_t ADefault) {
  return TextToInt(AList.Value(AName).value_or(u"")).value_or(ADefault);
}

// An item such as name= counts as present and gives empty text, not ADefault.
std::u16string ParamStr(const TParamList& AList, std::u16string_view AName,
                        std::u16string_view ADefault) {
  return AList.Value(AName).value_or(std::u16string(ADefault));
}

} // namespace kalvor
