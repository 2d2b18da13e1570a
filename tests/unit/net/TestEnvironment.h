// Sets process environment variables for a test, the way libcurl reads them on this platform.
// Test code only; one file per platform (TestEnvironment_posix.cpp, TestEnvironment_win32.cpp).
#pragma once

#include <initializer_list>

namespace kalvor::test {

// AValue nullptr removes the variable.
void SetTestEnvironment(const char* AName, const char* AValue);

// True for a Windows program that Wine runs; its SSPI has no Digest package, for one.
bool RunningUnderWine();

// Points the proxy variables libcurl would honour at a port where nothing listens, and exempts
// the loopback host; the wrapper must ignore all of them.
inline void SetMisleadingProxyEnvironment() {
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    SetTestEnvironment(name, "http://127.0.0.1:1");
  SetTestEnvironment("no_proxy", "127.0.0.1,localhost,.invalid");
  SetTestEnvironment("NO_PROXY", "127.0.0.1,localhost,.invalid");
}

} // namespace kalvor::test
