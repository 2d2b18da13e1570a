/*
 * Reads how long the server should keep a model loaded, as either a whole number of seconds or a
 * duration with units. ParseKeepAlive tries the two forms in turn and refuses whatever fits
 * neither; the environment and registry readers share it through SettingFrom. A duration is
 * checked for form but kept as the user wrote it, never converted. With no value set, the display
 * text leaves the time to the server's own default.
 */
#include "kalvor/settings/KeepAliveSetting.h"

#include "kalvor/settings/ServerAddress.h"

#include "engine/Text.h"
#include "platform/Environment.h"
#include "platform/Utf16.h"

namespace kalvor {

namespace {

// More digits than any sensible duration needs, and few enough that a number of seconds is
// written exactly.
constexpr size_t kMaxDigits = 15;

bool IsDigit(char16_t AUnit) {
  return AUnit >= u'0' && AUnit <= u'9';
}

// The length of the unit at AText[AAt] ("ns", "us", "µs", "μs", "ms", "s", "m", "h"), 0 for none.
size_t DurationUnitLength(std::u16string_view AText, size_t AAt) {
  // AAt may equal the length, which gives an empty rest and 0, but must not pass it. The
  // two-letter units are tried first: "ms" would otherwise match as "m" and leave a stray "s".
  const std::u16string_view rest = AText.substr(AAt);
  for (std::u16string_view unit : {u"ns", u"us", u"\u00B5s", u"\u03BCs", u"ms"})
    if (rest.substr(0, unit.size()) == unit)
      return unit.size();
  return !rest.empty() && (rest[0] == u's' || rest[0] == u'm' || rest[0] == u'h') ? 1 : 0;
}

// The server's duration form: an optional sign, then one or more numbers, each with an optional
// fraction and a unit.
bool IsDuration(std::u16string_view AText) {
  // The test yields 0 or 1, which is the index after the sign. Empty text and a lone sign both end
  // at the next check.
  size_t at = !AText.empty() && (AText[0] == u'-' || AText[0] == u'+');
  if (at == AText.size())
    return false;
  while (at < AText.size()) {
    const size_t start = at;
    while (at < AText.size() && IsDigit(AText[at]))
      ++at;
    // Digits on both sides of the point count together, so "1.5h" has two, "5.h" and ".5h" have
    // one and pass, and ".h" has none and fails.
    size_t digits = at - start;
    if (at < AText.size() && AText[at] == u'.') {
      const size_t fraction = ++at;
      while (at < AText.size() && IsDigit(AText[at]))
        ++at;
      digits += at - fraction;
    }
    const size_t unit = DurationUnitLength(AText, at);
    if (digits == 0 || digits > kMaxDigits || unit == 0)
      return false;
    // The unit is at least one character here, so every round moves forward; "1h30m" takes two.
    at += unit;
  }
  return true;
}

// A whole number of seconds, with an optional minus.
std::optional<int64_t> WholeSeconds(std::u16string_view AText) {
  const bool negative = !AText.empty() && AText[0] == u'-';
  const std::u16string_view digits = AText.substr(negative);
  // Fifteen digits reach at most 999999999999999, so the sum below cannot overflow an int64_t. A
  // leading plus is not dropped and fails as a non-digit.
  if (digits.empty() || digits.size() > kMaxDigits)
    return std::nullopt;
  int64_t value = 0;
  for (const char16_t unit : digits) {
    if (!IsDigit(unit))
      return std::nullopt;
    value = value * 10 + (unit - u'0');
  }
  return negative ? -value : value;
}

constexpr auto Refused = &RefusedSetting<TKeepAliveSetting, TKeepAliveSource>;

} // namespace

TKeepAliveSetting ParseKeepAlive(std::u16string_view AValue, TKeepAliveSource ASource) {
  TKeepAliveSetting setting;
  setting.Source = ASource;
  // No text fits both forms, since a duration needs a unit and this one allows digits only: "600"
  // ends here, "600s" goes on.
  if (const std::optional<int64_t> seconds = WholeSeconds(AValue)) {
    // The empty duration marks the value as seconds; KeepAliveSettingText tells the forms apart by
    // it, so even 0 seconds is a value that was set.
    setting.Value = TKeepAlive{{}, *seconds};
    return setting;
  }
  if (IsDuration(AValue)) {
    setting.Value = TKeepAlive{std::u16string(AValue), 0};
    return setting;
  }
  return Refused(ASource, u"The keep-alive time " + QuotedSettingValue(AValue) + u" set in " +
                              KeepAliveSourceName(ASource) +
                              u" cannot be read: use a duration such as \"30m\" or \"1h30m\", "
                              u"or a whole number of seconds such as \"600\" (\"-1\": always).");
}

TKeepAliveSetting RegistryKeepAlive(const std::optional<TRegistryValue>& AValue) {
  return SettingFrom(RegistrySettingText(kKeepAliveNames, AValue), TKeepAliveSetting(),
                     ParseKeepAlive, Refused);
}

TKeepAliveSetting ReadKeepAliveSetting() {
  return SettingFrom(ReadSettingText(kKeepAliveNames), TKeepAliveSetting(), ParseKeepAlive,
                     Refused);
}

std::u16string KeepAliveSettingText(const TKeepAliveSetting& ASetting) {
  // A refused setting must show its reason, so the failure is looked at before the value.
  if (ASetting.Failure)
    return ASetting.Failure.Text;
  if (!ASetting.Value)
    return u"not set: the server's own default";
  const std::u16string from = u" (from " + KeepAliveSourceName(ASetting.Source) + u")";
  if (!ASetting.Value->Duration.empty())
    return ASetting.Value->Duration + from;
  return IntToText(ASetting.Value->Seconds) + u" seconds" + from;
}

std::u16string KeepAliveSourceName(TKeepAliveSource ASource) {
  return SettingSourceName(kKeepAliveNames, ASource);
}

} // namespace kalvor
