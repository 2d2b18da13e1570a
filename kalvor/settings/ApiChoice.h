// Which API the model server speaks: its own ("kalvor", under "/api", the default) or the
// OpenAI-compatible one ("openai", under "/v1"), as the user set it (KALVOR_API, else the per-user
// registry value Api beside Host). Reading never fails; a value that cannot be used is kept as a
// failure that quotes it, and every server operation then fails with it.
#pragma once

#include "kalvor/settings/ServerAddress.h"

#include "net/Failure.h"
#include "platform/Registry.h"

#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

enum class TServerApiKind { Kalvor, OpenAi };
using TApiChoiceSource = TSettingSource;

inline constexpr char16_t kApiVariable[] = u"KALVOR_API";
inline constexpr char16_t kApiValue[] = u"Api"; // under the server address's key
inline constexpr TSettingNames kApiNames{kApiVariable, kApiValue, u"the server API"};

struct TApiChoice {
  TServerApiKind Kind = TServerApiKind::Kalvor;
  TApiChoiceSource Source = TApiChoiceSource::Default;
  TFailure Failure; // BadAddress, quoting the value, when it names no API
};

// "kalvor" or "openai", ASCII case aside; nothing trimmed.
TApiChoice ParseApiChoice(std::u16string_view AValue, TApiChoiceSource ASource);
// The registry value as stored: missing or empty is the default; another type or a NUL inside
// cannot be used and says so.
TApiChoice RegistryApiChoice(const std::optional<TRegistryValue>& AValue);
// KALVOR_API, else the registry value, else the default; an empty value counts as not set.
// Reads the environment and the registry: MUST NOT run under the loader lock.
TApiChoice ReadApiChoice();

// The address AAddress's server is reached at for AChoice: "/v1" in place of "/api" for the
// OpenAI-compatible API; a choice that cannot be used becomes the address's failure.
void ApplyApiChoice(const TApiChoice& AChoice, TServerAddress& AAddress);

// "the server's own (/api)" or "OpenAI-compatible (/v1)".
std::u16string ApiKindText(TServerApiKind AKind);
// "KALVOR_API", "the registry value HKEY_CURRENT_USER\...\Api", "the built-in default".
std::u16string ApiChoiceSourceName(TApiChoiceSource ASource);

} // namespace kalvor
