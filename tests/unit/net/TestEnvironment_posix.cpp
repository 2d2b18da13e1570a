/*
 * Changes the process environment through setenv and unsetenv; Wine is never reported here.
 */
#include "TestEnvironment.h"

#include <cstdlib>

namespace kalvor::test {

void SetTestEnvironment(const char* AName, const char* AValue) {
  if (AValue)
    setenv(AName, AValue, 1);
  else
    unsetenv(AName);
}

bool RunningUnderWine() {
  return false;
}

} // namespace kalvor::test
