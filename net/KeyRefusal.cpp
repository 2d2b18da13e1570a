#include "KeyRefusal.h"

#include "AnswerLimits.h"
#include "platform/Utf16.h"

namespace kalvor {

std::u16string KeyRefusal(bool AKeySent, std::u16string_view AStatus) {
  std::u16string text =
      AKeySent ? u"The server refused the API key"
               : u"The server wants an API key; set it in KALVOR_API_KEY or the registry value "
                 u"ApiKey";
  if (!AStatus.empty())
    text += u" (" + CutText(AStatus, kMaxQuotedErrorChars) + u")";
  return text + u".";
}

std::u16string KeyRefusal(bool AKeySent, std::string_view AStatus) {
  return KeyRefusal(AKeySent, Utf8ToUtf16(AStatus));
}

} // namespace kalvor
