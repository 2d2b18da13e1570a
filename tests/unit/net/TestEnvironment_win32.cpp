#include "TestEnvironment.h"

#include <windows.h>

namespace kalvor::test {

// libcurl reads the process environment through GetEnvironmentVariableA here.
void SetTestEnvironment(const char* AName, const char* AValue) {
  SetEnvironmentVariableA(AName, AValue);
}

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace kalvor::test
