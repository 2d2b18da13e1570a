// The words for an answer of 401 or 403: the server (or the gateway in front of it) refused the
// key it was sent, or wants one. Never retried: another attempt would be refused the same way.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

// AKeySent: a key went with the request. AStatus: the answer's status line or message.
std::u16string KeyRefusal(bool AKeySent, std::string_view AStatus);
std::u16string KeyRefusal(bool AKeySent, std::u16string_view AStatus);

} // namespace kalvor
