/*
 * Reads single values below HKEY_CURRENT_USER. ReadUserRegistryValue accepts a value of whatever
 * type and reports the type's name, with content only for REG_SZ and REG_BINARY. The string and
 * DWORD readers let RegGetValueW filter by type, so to their callers a value of the wrong type
 * looks the same as a missing one: nullopt.
 */
#include "../Registry.h"

#include <windows.h>

#include <vector>

namespace kalvor {

namespace {

std::wstring Wide(std::u16string_view AText) {
  return std::wstring(AText.begin(), AText.end());
}

const char16_t* TypeName(DWORD AType) {
  switch (AType) {
  case REG_SZ:
    return u"REG_SZ";
  case REG_EXPAND_SZ:
    return u"REG_EXPAND_SZ";
  case REG_MULTI_SZ:
    return u"REG_MULTI_SZ";
  case REG_DWORD:
    return u"REG_DWORD";
  case REG_QWORD:
    return u"REG_QWORD";
  case REG_BINARY:
    return u"REG_BINARY";
  case REG_NONE:
    return u"REG_NONE";
  default:
    return u"another type";
  }
}

} // namespace

std::optional<TRegistryValue> ReadUserRegistryValue(std::u16string_view AKey,
                                                    std::u16string_view AValue) {
  const std::wstring key = Wide(AKey), value = Wide(AValue);
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = REG_NONE;
  DWORD size = 0;
  // Without a buffer this call only reports the type and the size in bytes.
  LONG status = RegQueryValueExW(handle, value.c_str(), nullptr, &type, nullptr, &size);
  std::vector<BYTE> data;
  // The value may grow between the two calls; the second one then asks again.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    data.resize(size);
    // On ERROR_MORE_DATA size holds the new need, and the next pass grows the buffer to it. Any
    // other error ends the loop and becomes nullopt.
    status = RegQueryValueExW(handle, value.c_str(), nullptr, &type, data.data(), &size);
    if (status == ERROR_SUCCESS)
      break;
  }
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS)
    return std::nullopt;
  TRegistryValue result;
  result.Type = TypeName(type);
  result.IsText = type == REG_SZ;
  if (result.IsText) {
    // The value may have shrunk since it was measured; size now tells how many bytes were really
    // read.
    data.resize(size);
    // Units are stored low byte first: 41 00 becomes 0x0041. An odd last byte is left out.
    for (size_t i = 0; i + 1 < data.size(); i += 2)
      result.Text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    // Stored strings may end in no zero, one or several; the text keeps none of them.
    while (!result.Text.empty() && result.Text.back() == u'\0')
      result.Text.pop_back();
  } else if (type == REG_BINARY) {
    result.Bytes.assign(reinterpret_cast<const char*>(data.data()), size);
  }
  return result;
}

std::optional<std::u16string> ReadUserRegistryString(std::u16string_view AKey,
                                                     std::u16string_view AValue) {
  const std::wstring key = Wide(AKey), value = Wide(AValue);
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                   &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The size is in bytes: "abc" with its final zero takes 8, which makes 4 units and one to spare.
  // Should the value outgrow this before the second call, that call fails and the result is
  // nullopt.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
  size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr,
                   buffer.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  const wchar_t* text = buffer.data();
  // Ends at the first zero, whereas ReadUserRegistryValue keeps zeros inside the text.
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
