/*
 * Reads the API key from the environment or the registry, checks that it can stand in a request
 * header, and makes the header value and the texts that speak about it. Each source ends in
 * ParseApiKey, which returns either a key or a failure that describes the problem without quoting
 * the value. The readers overwrite their own working copy once the setting holds the key. The
 * header, masking and display functions work on the finished setting alone.
 */
#include "kalvor/settings/ApiKeySetting.h"

#include "kalvor/settings/ServerAddress.h"

#include "net/AnswerLimits.h"
#include "platform/Environment.h"
#include "platform/ProtectedData.h"
#include "platform/Registry.h"
#include "platform/SecretMask.h"
#include "platform/Utf16.h"

namespace kalvor {

namespace {

// A copy of the key that is no longer needed is overwritten before its memory is given back.
void Wipe(std::string& AText) {
  // The stores go through a volatile pointer because the compiler could otherwise drop them as
  // dead, the text being cleared right after. The clear comes last, since the size bounds the
  // loop.
  volatile char* data = AText.data();
  for (size_t i = 0; i < AText.size(); ++i)
    data[i] = 0;
  AText.clear();
}

// "The registry value HKEY_CURRENT_USER\...\ApiKey", to begin a sentence.
std::u16string RegistryValueName() {
  // Both registry sources share one name, so the plain one serves for failures of either. Its
  // first letter is replaced, which relies on the name beginning with "the".
  std::u16string name = ApiKeySourceName(TApiKeySource::RegistryPlain);
  name[0] = u'T';
  return name;
}

TApiKeySetting RegistryFailure(TApiKeySource ASource, const std::u16string& AReason) {
  TApiKeySetting setting;
  setting.Source = ASource;
  setting.Failure = {TFailureKind::BadAddress, RegistryValueName() + AReason};
  return setting;
}

} // namespace

std::u16string ApiKeyProblem(std::string_view AKey) {
  for (const char c : AKey) {
    // Accepted bytes run from 0x21 to 0x7E. That refuses the space (0x20), DEL (0x7F), every byte
    // of a non-ASCII UTF-8 character, and CR and LF, which would end the header line early. An
    // empty key passes; ParseApiKey deals with it before calling here.
    const auto unit = static_cast<unsigned char>(c);
    if (unit > 0x20 && unit < 0x7F)
      continue;
    if (c == '\0')
      return u"it holds a NUL character.";
    return u"it holds a space, a line end or another character that is not printable ASCII; "
           u"the key goes into a request header as it is.";
  }
  return {};
}

TApiKeySetting ParseApiKey(std::string_view AValue, TApiKeySource ASource) {
  TApiKeySetting setting;
  // Returned before the source is noted, so an empty value reads as None and not as a key from
  // ASource.
  if (AValue.empty())
    return setting;
  setting.Source = ASource;
  // A key this long is no key; carried on every request it would exhaust the host's memory.
  if (AValue.size() > kMaxApiKeyLength) {
    setting.Failure = {TFailureKind::BadAddress,
                       u"The API key set in " + ApiKeySourceName(ASource) + u" is " +
                           Utf8ToUtf16(std::to_string(AValue.size())) +
                           u" characters long; a key may have at most " +
                           Utf8ToUtf16(std::to_string(kMaxApiKeyLength)) + u"."};
    return setting;
  }
  if (const std::u16string problem = ApiKeyProblem(AValue); !problem.empty()) {
    setting.Failure = {TFailureKind::BadAddress, u"The API key set in " +
                                                     ApiKeySourceName(ASource) +
                                                     u" cannot be used: " + problem};
    return setting;
  }
  // Reached only after both checks, so the key stays empty beside a failure and IsSet is then
  // false.
  setting.Key = std::string(AValue);
  return setting;
}

TApiKeySetting RegistryApiKeySetting(const std::optional<TRegistryValue>& AValue,
                                     TUnprotect AUnprotect) {
  if (!AValue)
    return {};
  if (AValue->IsText) {
    if (AValue->Text.find(u'\0') != std::u16string::npos)
      return RegistryFailure(TApiKeySource::RegistryPlain,
                             u" holds a NUL character; the API key must be one text without it.");
    // ParseApiKey makes its own copy, so this converted one can be wiped whether the key was
    // accepted or refused.
    std::string key = Utf16ToUtf8(AValue->Text);
    TApiKeySetting setting = ParseApiKey(key, TApiKeySource::RegistryPlain);
    Wipe(key);
    return setting;
  }
  if (AValue->Type != u"REG_BINARY")
    return RegistryFailure(TApiKeySource::RegistryPlain,
                           u" is of type " + AValue->Type +
                               u"; the API key must be a text (REG_SZ) or stored protected by "
                               u"\"kalvor-host set-key\" (REG_BINARY).");
  // Empty bytes mean no key is set; they must not reach the unprotecting, whose failure would be
  // reported as a damaged key.
  if (AValue->Bytes.empty())
    return {};
  // A function given by the caller takes the place of the system's. It also counts as protection
  // being available when the failure text is chosen below, so the words about Windows appear only
  // when neither exists.
  std::optional<std::string> key =
      (AUnprotect ? AUnprotect : UnprotectForCurrentUser)(AValue->Bytes);
  if (!key)
    return RegistryFailure(
        TApiKeySource::RegistryProtected,
        HasUserDataProtection() || AUnprotect
            ? u" cannot be unprotected: it was stored for another user or on another machine, "
              u"or it is damaged. Store the key again with \"kalvor-host set-key\"."
            : u" is stored protected (REG_BINARY), which only Windows can unprotect.");
  TApiKeySetting setting = ParseApiKey(*key, TApiKeySource::RegistryProtected);
  Wipe(*key);
  return setting;
}

TApiKeySetting ReadApiKeySetting() {
  // A value found here settles the matter even when it is refused: its failure is returned and the
  // registry is not consulted.
  if (auto environment = SettingEnvironmentText(kApiKeyNames)) {
    std::string key = Utf16ToUtf8(*environment);
    TApiKeySetting setting = ParseApiKey(key, TApiKeySource::Environment);
    Wipe(key);
    return setting;
  }
  return RegistryApiKeySetting(ReadSettingRegistryValue(kApiKeyNames));
}

std::string AuthorizationHeaderValue(const TApiKeySetting& ASetting) {
  // Callers get an empty string for "send no header"; a key "abc" gives "Bearer abc".
  if (!ASetting.IsSet() || ASetting.Failure)
    return {};
  return "Bearer " + ASetting.Key;
}

std::u16string MaskApiKey(std::u16string_view AText, const TApiKeySetting& ASetting) {
  return MaskSecret(AText, Utf8ToUtf16(ASetting.Key));
}

std::string MaskApiKey(std::string_view AText, const TApiKeySetting& ASetting) {
  return MaskSecret(AText, ASetting.Key);
}

std::u16string ApiKeySourceName(TApiKeySource ASource) {
  switch (ASource) {
  case TApiKeySource::Environment:
    return kApiKeyVariable;
  case TApiKeySource::RegistryPlain:
  case TApiKeySource::RegistryProtected:
    return SettingRegistryValueName(kApiKeyValue);
  case TApiKeySource::None:
    break;
  }
  return u"no setting";
}

std::u16string ApiKeySettingText(const TApiKeySetting& ASetting) {
  // The failure is tested first because a refused key is also empty and would otherwise show as
  // "none".
  if (ASetting.Failure)
    return ASetting.Failure.Text;
  if (!ASetting.IsSet())
    return u"none";
  std::u16string text = u"set (from " + ApiKeySourceName(ASetting.Source);
  if (ASetting.Source == TApiKeySource::RegistryProtected)
    text += u", protected for this user";
  else if (ASetting.Source == TApiKeySource::RegistryPlain)
    text += u", stored as plain text";
  return text + u")";
}

// AKeySent separates a wrong key from a missing one, as the user has to act differently on each.
// With a key sent and the status "401 Unauthorized" the text is "The server refused the API key
// (401 Unauthorized)." The status is shortened but not masked here, so masking is up to the
// caller.
std::u16string KeyRefusal(bool AKeySent, std::u16string_view AStatus) {
  std::u16string text = AKeySent ? u"The server refused the API key"
                                 : u"The server wants an API key; set it in " +
                                       std::u16string(kApiKeyVariable) +
                                       u" or the registry value " + kApiKeyValue;
  if (!AStatus.empty())
    text += u" (" + CutText(AStatus, kMaxQuotedErrorChars) + u")";
  return text + u".";
}

} // namespace kalvor
