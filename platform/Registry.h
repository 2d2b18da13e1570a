// Read-only access to the current user's settings store (the Windows registry; elsewhere empty).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

// Values under HKEY_CURRENT_USER\AKey; nullopt when the key or value is missing or of another type.
std::optional<std::u16string> ReadUserRegistryString(std::u16string_view AKey,
                                                     std::u16string_view AValue);
std::optional<uint32_t> ReadUserRegistryDword(std::u16string_view AKey, std::u16string_view AValue);

// A value as it is stored, whatever its type.
struct TRegistryValue {
  bool IsText = false; // REG_SZ
  std::u16string Text; // for REG_SZ: every code unit, NULs inside included, trailing ones not
  std::u16string Type; // the type's name: "REG_SZ", "REG_DWORD", ...
  std::string Bytes;   // for REG_BINARY: the bytes as stored; empty for every other type
};
// The value under HKEY_CURRENT_USER\AKey; nullopt when the key or value is missing.
std::optional<TRegistryValue> ReadUserRegistryValue(std::u16string_view AKey,
                                                    std::u16string_view AValue);

} // namespace kalvor
