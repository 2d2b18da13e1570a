#include "../Environment.h"

#include <windows.h>

#include <vector>

namespace kalvor {

std::optional<std::u16string> ReadEnvironmentVariable(std::u16string_view AName) {
  const std::wstring name(AName.begin(), AName.end());
  std::vector<wchar_t> buffer(256);
  // The value may grow between the two calls; the size asked for then is taken again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                      : std::optional<std::u16string>(u"");
    if (length < buffer.size())
      return std::u16string(buffer.data(), buffer.data() + length);
    buffer.resize(length);
  }
  return std::nullopt;
}

} // namespace kalvor
