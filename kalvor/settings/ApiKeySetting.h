// The key for a gateway in front of the model server: the value the user set (KALVOR_API_KEY,
// else the per-user registry value ApiKey beside Host, as text or protected for this user), read
// and checked. The key itself MUST NOT appear in any text made here or from here: a failure names
// where the value is, never what it holds. Nothing here sends anything.
#pragma once

#include "kalvor/settings/SettingReader.h"

#include "net/Failure.h"
#include "platform/Registry.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

enum class TApiKeySource { None, Environment, RegistryPlain, RegistryProtected };

inline constexpr char16_t kApiKeyVariable[] = u"KALVOR_API_KEY";
inline constexpr char16_t kApiKeyValue[] = u"ApiKey"; // under the server address's key
// Read by the one setting reader; the registry value may also be protected (REG_BINARY).
inline constexpr TSettingNames kApiKeyNames{kApiKeyVariable, kApiKeyValue, u"the API key"};
// Real keys are a few hundred characters; anything past this is refused, never carried.
inline constexpr size_t kMaxApiKeyLength = 16 * 1024;

struct TApiKeySetting {
  std::string Key; // UTF-8, printable ASCII; empty when no key is set or Failure is set
  TApiKeySource Source = TApiKeySource::None;
  TFailure Failure; // BadAddress, naming the value (never the key), when it cannot be used

  bool IsSet() const { return !Key.empty(); }
};

// Why AKey cannot go into a request header as it is ("it holds a NUL character.", ...), or
// empty when it can: printable ASCII without spaces. Never quotes the key.
std::u16string ApiKeyProblem(std::string_view AKey);

// The key in AValue checked for a header: printable ASCII, no space, at most kMaxApiKeyLength
// characters. An empty value counts as not set. The failure names ASource and says what is wrong
// (for a long key its length), without quoting the value.
TApiKeySetting ParseApiKey(std::string_view AValue, TApiKeySource ASource);

// How the registry value is turned back into the key when it is stored protected.
using TUnprotect = std::optional<std::string> (*)(std::string_view AProtected);

// The setting from the registry value as stored: missing or empty is none; REG_SZ is the key as
// text; REG_BINARY is the key protected for this user (kalvor-host set-key), unprotected with
// AUnprotect (the system's, by default). Another type, a NUL inside or bytes that cannot be
// unprotected fail naming the value.
TApiKeySetting RegistryApiKeySetting(const std::optional<TRegistryValue>& AValue,
                                     TUnprotect AUnprotect = nullptr);

// KALVOR_API_KEY, else HKEY_CURRENT_USER\Software\Kalvor\Plugin\ApiKey, else none; an empty value
// counts as not set. Reads the environment and the registry: MUST NOT run under the loader lock.
TApiKeySetting ReadApiKeySetting();

// "Bearer <key>" for the Authorization header; empty when no key is set. The result is the
// secret: it goes into the header and nowhere else.
std::string AuthorizationHeaderValue(const TApiKeySetting& ASetting);

// AText with every occurrence of the key, and every piece of it of kMinShownSecretRun characters
// or more (one a cut left), replaced by "***" (MaskSecret), for a server's text that is quoted (a
// gateway may echo the key it refused). Unchanged when no key is set.
std::u16string MaskApiKey(std::u16string_view AText, const TApiKeySetting& ASetting);
std::string MaskApiKey(std::string_view AText, const TApiKeySetting& ASetting);

// "KALVOR_API_KEY", "the registry value HKEY_CURRENT_USER\...\ApiKey", "no setting".
std::u16string ApiKeySourceName(TApiKeySource ASource);

// What the setting is, for kalvor-host info, never the key: "none", "set (from KALVOR_API_KEY)",
// "set (from the registry value ..., protected for this user)", or the failure's text.
std::u16string ApiKeySettingText(const TApiKeySetting& ASetting);

// The words for an answer of 401 or 403: the server (or the gateway in front of it) refused the
// key it was sent (AKeySent), or wants one; AStatus is the answer's status line or message.
std::u16string KeyRefusal(bool AKeySent, std::u16string_view AStatus);

} // namespace kalvor
