#include "ParamList.h"

#include "platform/Locale.h"
#include "platform/ParseInt.h"

#include <charconv>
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

bool IsDigit(char16_t AChar) {
  return AChar >= u'0' && AChar <= u'9';
}

} // namespace

std::optional<std::u16string> TParamList::Value(std::u16string_view AName) const {
  for (const auto& item : fItems) {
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
      const size_t end = std::min(AText.find(kSeparator, pos), AText.size());
      items.emplace_back(AText.substr(pos, end - pos));
      pos = end;
    }
    if (pos >= AText.size())
      break;
    ++pos; // the separator
    if (pos == AText.size())
      items.emplace_back();
  }
  return std::make_unique<TParamList>(std::move(items));
}

std::optional<double> TextToFloat(std::u16string_view AText) {
  const char16_t separator = UserDecimalSeparator();
  size_t i = 0, n = AText.size();
  while (i < n && AText[i] == u' ')
    ++i;
  while (n > i && AText[n - 1] == u' ')
    --n;
  std::string ascii;
  if (i < n && (AText[i] == u'+' || AText[i] == u'-'))
    ascii.push_back(static_cast<char>(AText[i++]));
  size_t digits = 0;
  for (; i < n && IsDigit(AText[i]); ++i, ++digits)
    ascii.push_back(static_cast<char>(AText[i]));
  if (i < n && AText[i] == separator) {
    ascii.push_back('.');
    for (++i; i < n && IsDigit(AText[i]); ++i, ++digits)
      ascii.push_back(static_cast<char>(AText[i]));
  }
  if (digits == 0)
    return std::nullopt;
  if (i < n && (AText[i] == u'e' || AText[i] == u'E')) {
    ascii.push_back('e');
    ++i;
    if (i < n && (AText[i] == u'+' || AText[i] == u'-'))
      ascii.push_back(static_cast<char>(AText[i++]));
    size_t exponent = 0;
    for (; i < n && IsDigit(AText[i]); ++i, ++exponent)
      ascii.push_back(static_cast<char>(AText[i]));
    if (exponent == 0)
      return std::nullopt;
  }
  if (i != n)
    return std::nullopt;
  const char* first = ascii.c_str();
  if (*first == '+')
    ++first;
  double value = 0;
  const auto result = std::from_chars(first, ascii.c_str() + ascii.size(), value);
  if (result.ec != std::errc() || result.ptr != ascii.c_str() + ascii.size())
    return std::nullopt;
  return value;
}

std::optional<int32_t> TextToInt(std::u16string_view AText) {
  size_t i = 0;
  const size_t n = AText.size();
  while (i < n && AText[i] == u' ')
    ++i;
  bool negative = false;
  if (i < n && (AText[i] == u'+' || AText[i] == u'-'))
    negative = AText[i++] == u'-';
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
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(*value)
                                       : static_cast<int64_t>(*value));
}

double ParamFloat(const TParamList& AList, std::u16string_view AName, double ADefault) {
  return TextToFloat(AList.Value(AName).value_or(u"")).value_or(ADefault);
}

int32_t ParamInt(const TParamList& AList, std::u16string_view AName, int32_t ADefault) {
  return TextToInt(AList.Value(AName).value_or(u"")).value_or(ADefault);
}

std::u16string ParamStr(const TParamList& AList, std::u16string_view AName,
                        std::u16string_view ADefault) {
  return AList.Value(AName).value_or(std::u16string(ADefault));
}

} // namespace kalvor
