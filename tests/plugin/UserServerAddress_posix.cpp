/*
 * Holds a test's KALVOR_HOST in place and puts the earlier environment back at destruction.
 */
#include "UserServerAddress.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace kalvor::test {

struct TUserServerAddress::TSaved {
  // Empty means the variable was unset, so the destructor removes it; an empty text is set back as
  // such.
  std::optional<std::string> Variable;
};

TUserServerAddress::TUserServerAddress(const char* AValue) : fSaved(new TSaved) {
  // Copied before SetVariable runs, since setenv may invalidate the pointer getenv returned.
  if (const char* old = std::getenv("KALVOR_HOST"))
    fSaved->Variable = old;
  SetVariable(AValue);
}

TUserServerAddress::~TUserServerAddress() {
  if (fSaved->Variable)
    setenv("KALVOR_HOST", fSaved->Variable->c_str(), 1);
  else
    unsetenv("KALVOR_HOST");
  delete fSaved;
}

const char* TUserServerAddress::SourceName() {
  return "KALVOR_HOST";
}

bool TUserServerAddress::IsRegistry() {
  return false;
}

void TUserServerAddress::SetVariable(const char* AValue) {
  if (AValue)
    setenv("KALVOR_HOST", AValue, 1);
  else
    unsetenv("KALVOR_HOST");
}

} // namespace kalvor::test
