/*
 * Asks Windows for the text of an error code, converts it to UTF-8 and trims its end.
 */
#include "SystemMessage.h"

#include "platform/Utf16.h"

namespace kalvor {

std::string SystemMessage(DWORD AError) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a new buffer's address in text, hence the cast;
  // LocalFree releases it after the copy.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, AError, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length && text)
    message = Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}

} // namespace kalvor
