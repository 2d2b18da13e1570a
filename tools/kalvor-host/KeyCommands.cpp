// set-key and clear-key: the key for a gateway in front of the server, stored in the per-user
// registry protected for this user, or removed from it. The key comes from standard input only
// (a command line is visible to other users) and is never printed.
#include "HostCommands.h"
#include "SecretInput.h"

#include "kalvor/settings/ApiKeySetting.h"
#include "kalvor/settings/ServerAddress.h"
#include "platform/Environment.h"
#include "platform/ProtectedData.h"
#include "platform/RegistryWriter.h"
#include "platform/Utf16.h"

#include <cstdio>

namespace kalvor::host {

namespace {

// Far above any real key; a larger input is not a key that was meant.
constexpr size_t kMaxKeyBytes = 16384;

std::string ValueName() {
  return Utf16ToUtf8(ApiKeySourceName(TApiKeySource::RegistryProtected));
}

int Fail(const std::string& AText) {
  std::fprintf(stderr, "error: %s\n", AText.c_str());
  return 1;
}

// Natively there is nothing to store into: the key is set with the variable there.
bool HasProtectedStore() {
  if (HasUserRegistry() && HasUserDataProtection())
    return true;
  Fail("the key is stored protected for this user in the Windows registry, which only Windows "
       "has: set KALVOR_API_KEY here instead.");
  return false;
}

void NoteVariable() {
  if (const auto variable = ReadEnvironmentVariable(kApiKeyVariable);
      variable && !variable->empty())
    PrintLine("note:    KALVOR_API_KEY is set in this environment and comes first while it is.");
}

// The input without the line ends after it ("key\n", "key\r\n" from a file or a pipe).
void DropTrailingLineEnds(std::string& AText) {
  while (!AText.empty() && (AText.back() == '\n' || AText.back() == '\r'))
    AText.pop_back();
}

} // namespace

int RunSetKey(TPluginLibrary&, const TArgs& AArgs) {
  if (!AArgs.empty()) {
    // Other users can read a command line; the key there is already shown, so say to replace it.
    std::fprintf(stderr, "error: the key is read from standard input only, never from the "
                         "command line (where other users can see it; consider it known).\n");
    return 2;
  }
  if (!HasProtectedStore())
    return 1;
  std::optional<std::string> key = ReadSecretInput("API key (not shown): ", kMaxKeyBytes);
  if (!key)
    return Fail("standard input holds more than " + std::to_string(kMaxKeyBytes) +
                " bytes, which is no key.");
  DropTrailingLineEnds(*key);
  if (key->empty())
    return Fail("no key on standard input; give it as one line (kalvor-host set-key < FILE), "
                "or remove the stored one with kalvor-host clear-key.");
  if (const std::u16string problem = ApiKeyProblem(*key); !problem.empty()) {
    WipeSecret(*key);
    return Fail("the key on standard input cannot be used: " + Utf16ToUtf8(problem));
  }
  std::optional<std::string> protectedKey = ProtectForCurrentUser(*key);
  if (!protectedKey) {
    WipeSecret(*key);
    return Fail("Windows could not protect the key for this user; nothing was stored.");
  }
  const std::u16string written =
      WriteUserRegistryBinary(kServerAddressKey, kApiKeyValue, *protectedKey);
  if (!written.empty()) {
    WipeSecret(*key);
    return Fail(ValueName() + " could not be written: " + Utf16ToUtf8(written));
  }
  // Read back as the library reads it, so that a stored key is one the library can use.
  const TApiKeySetting stored =
      RegistryApiKeySetting(ReadUserRegistryValue(kServerAddressKey, kApiKeyValue));
  const bool same = stored.Key == *key && stored.Source == TApiKeySource::RegistryProtected;
  WipeSecret(*key);
  if (!same)
    return Fail("the stored key does not read back as it was given: " +
                Utf16ToUtf8(ApiKeySettingText(stored)));
  PrintLine("api key: stored in " + ValueName() + ", protected for this user");
  NoteVariable();
  return 0;
}

int RunClearKey(TPluginLibrary&, const TArgs& AArgs) {
  if (!AArgs.empty())
    return 2;
  if (!HasProtectedStore())
    return 1;
  bool wasThere = false;
  const std::u16string removed = DeleteUserRegistryValue(kServerAddressKey, kApiKeyValue, wasThere);
  if (!removed.empty())
    return Fail(ValueName() + " could not be removed: " + Utf16ToUtf8(removed));
  PrintLine(wasThere ? "api key: removed " + ValueName()
                     : "api key: nothing to remove: " + ValueName() + " is not set");
  NoteVariable();
  return 0;
}

} // namespace kalvor::host
