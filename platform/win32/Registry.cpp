#include "../Registry.h"

#include <windows.h>

#include <vector>

namespace kalvor {

namespace {

std::wstring Wide(std::u16string_view AText) {
  return std::wstring(AText.begin(), AText.end());
}

} // namespace

std::optional<std::u16string> ReadUserRegistryString(std::u16string_view AKey,
                                                     std::u16string_view AValue) {
  const std::wstring key = Wide(AKey), value = Wide(AValue);
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                   &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
  size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr,
                   buffer.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  const wchar_t* text = buffer.data();
  return std::u16string(text, text + wcsnlen(text, buffer.size()));
}

std::optional<uint32_t> ReadUserRegistryDword(std::u16string_view AKey,
                                              std::u16string_view AValue) {
  const std::wstring key = Wide(AKey), value = Wide(AValue);
  DWORD data = 0;
  DWORD size = sizeof(data);
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_DWORD, nullptr, &data,
                   &size) != ERROR_SUCCESS)
    return std::nullopt;
  return data;
}

} // namespace kalvor
