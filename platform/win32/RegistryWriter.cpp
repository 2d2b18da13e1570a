/*
 * Writes and deletes values below HKEY_CURRENT_USER. Both operations answer with a text: empty
 * means success, otherwise it is the message SystemError builds from the status. Each call opens
 * the key with the right to set values only and closes it before returning.
 */
#include "../RegistryWriter.h"

#include "../Utf16.h"

#include <windows.h>

#include <string>

namespace kalvor {

namespace {

std::wstring Wide(std::u16string_view AText) {
  return std::wstring(AText.begin(), AText.end());
}

std::u16string SystemError(LSTATUS AStatus) {
  wchar_t* text = nullptr;
  // The system allocates the text, which is why it is freed with LocalFree below. Inserts such as
  // %1 are left as they stand, since no arguments are passed for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(AStatus), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message = u"Windows error " + Utf8ToUtf16(std::to_string(AStatus));
  if (length > 0 && text) {
    std::u16string words(text, text + length);
    // System messages usually end in a line break, which would spoil a text shown within a line.
    while (!words.empty() &&
           (words.back() == u'\n' || words.back() == u'\r' || words.back() == u' '))
      words.pop_back();
    message += u": " + words;
  }
  if (text)
    LocalFree(text);
  return message;
}

} // namespace

bool HasUserRegistry() {
  return true;
}

std::u16string WriteUserRegistryBinary(std::u16string_view AKey, std::u16string_view AValue,
                                       std::string_view ABytes) {
  const std::wstring key = Wide(AKey), value = Wide(AValue);
  HKEY handle = nullptr;
  // Opens the key if it exists, else creates it along with missing parent keys.
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS)
    return SystemError(status);
  status = RegSetValueExW(handle, value.c_str(), 0, REG_BINARY,
                          reinterpret_cast<const BYTE*>(ABytes.data()),
                          static_cast<DWORD>(ABytes.size()));
  RegCloseKey(handle);
  return status == ERROR_SUCCESS ? std::u16string() : SystemError(status);
}

std::u16string DeleteUserRegistryValue(std::u16string_view AKey, std::u16string_view AValue,
                                       bool& AWasThere) {
  AWasThere = false;
  const std::wstring key = Wide(AKey), value = Wide(AValue);
  HKEY handle = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &handle);
  // A missing key counts as success, as a missing value does below: there is nothing left to
  // delete, and AWasThere stays false.
  if (status == ERROR_FILE_NOT_FOUND)
    return {};
  if (status != ERROR_SUCCESS)
    return SystemError(status);
  status = RegDeleteValueW(handle, value.c_str());
  RegCloseKey(handle);
  if (status == ERROR_FILE_NOT_FOUND)
    return {};
  // True only when this call removed the value; after an error it is false even if the value still
  // exists.
  AWasThere = status == ERROR_SUCCESS;
  return AWasThere ? std::u16string() : SystemError(status);
}

} // namespace kalvor
