/*
 * Puts a test's address in the per-user registry value and writes the saved text back afterwards.
 * The constructor reads the old value first, then removes KALVOR_HOST, which would come before the
 * registry. Both ends go through WriteHost, where an empty optional deletes the value.
 */
#include "UserServerAddress.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace kalvor::test {

namespace {

const wchar_t kKey[] = L"Software\\Kalvor\\Plugin";
const wchar_t kValue[] = L"Host";

std::optional<std::wstring> ReadHost() {
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The size is in bytes: 8 reported bytes give 4 + 1 = 5 characters, so the second call is
  // offered 10 bytes.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
  size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_SZ, nullptr, buffer.data(), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // Ends at the first NUL, which keeps the terminator and spare room out of the text.
  return std::wstring(buffer.data());
}

void WriteHost(const std::optional<std::wstring>& AValue) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  // The byte count includes the terminator: "abc" is stored as 8 bytes.
  if (AValue)
    RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(AValue->c_str()),
                   static_cast<DWORD>((AValue->size() + 1) * sizeof(wchar_t)));
  else
    RegDeleteValueW(key, kValue);
  RegCloseKey(key);
}

} // namespace

struct TUserServerAddress::TSaved {
  std::optional<std::wstring> Host;
};

TUserServerAddress::TUserServerAddress(const char* AValue) : fSaved(new TSaved{ReadHost()}) {
  SetVariable(nullptr);
  if (AValue)
    WriteHost(std::wstring(AValue, AValue + std::char_traits<char>::length(AValue)));
  else
    WriteHost(std::nullopt);
}

TUserServerAddress::~TUserServerAddress() {
  SetVariable(nullptr);
  WriteHost(fSaved->Host);
  delete fSaved;
}

const char* TUserServerAddress::SourceName() {
  return "the registry value HKEY_CURRENT_USER\\Software\\Kalvor\\Plugin\\Host";
}

bool TUserServerAddress::IsRegistry() {
  return true;
}

void TUserServerAddress::SetVariable(const char* AValue) {
  // Null deletes the variable from this process's environment.
  SetEnvironmentVariableA("KALVOR_HOST", AValue);
}

} // namespace kalvor::test
