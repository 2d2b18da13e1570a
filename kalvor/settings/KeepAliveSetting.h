// How long the model server keeps a model loaded after a request, as the user set it
// (KALVOR_KEEP_ALIVE, else the per-user registry value KeepAlive beside Host): a duration in the
// server's form ("30m", "1h30m", "-5m") or a whole number of seconds ("600", "-1" for always,
// "0" to unload at once). Not set: the server's own default. Reading never fails; a value of
// neither form is kept as a failure that quotes it, and every server operation then fails with it.
#pragma once

#include "kalvor/settings/SettingReader.h"

#include "net/Failure.h"
#include "platform/Registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

using TKeepAliveSource = TSettingSource;

inline constexpr char16_t kKeepAliveVariable[] = u"KALVOR_KEEP_ALIVE";
inline constexpr char16_t kKeepAliveValue[] = u"KeepAlive"; // under the server address's key
inline constexpr TSettingNames kKeepAliveNames{kKeepAliveVariable, kKeepAliveValue,
                                               u"the keep-alive time"};

// The value as the server reads it: a duration text goes as a JSON string, a number of seconds
// as a JSON number.
struct TKeepAlive {
  std::u16string Duration; // when not empty
  int64_t Seconds = 0;     // otherwise
};

struct TKeepAliveSetting {
  std::optional<TKeepAlive> Value; // none: not set
  TKeepAliveSource Source = TKeepAliveSource::Default;
  TFailure Failure; // BadAddress, quoting the value, when it is of neither form
};

// A duration ("1h30m", "1.5h", "-5m", units ns us µs ms s m h) or a whole number of seconds,
// nothing trimmed.
TKeepAliveSetting ParseKeepAlive(std::u16string_view AValue, TKeepAliveSource ASource);
// The registry value as stored: missing or empty is not set; another type or a NUL inside cannot
// be used and says so.
TKeepAliveSetting RegistryKeepAlive(const std::optional<TRegistryValue>& AValue);
// KALVOR_KEEP_ALIVE, else the registry value, else not set; an empty value counts as not set.
// Reads the environment and the registry: MUST NOT run under the loader lock.
TKeepAliveSetting ReadKeepAliveSetting();

// "30m (a duration)", "600 seconds", "not set: the server's own default", or the failure's text.
std::u16string KeepAliveSettingText(const TKeepAliveSetting& ASetting);
// "KALVOR_KEEP_ALIVE", "the registry value HKEY_CURRENT_USER\...\KeepAlive", "the built-in
// default".
std::u16string KeepAliveSourceName(TKeepAliveSource ASource);

} // namespace kalvor
