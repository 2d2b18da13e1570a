#include "../ProtectedData.h"

#include <windows.h>

#include <dpapi.h>

namespace kalvor {

namespace {

// Binds the protected bytes to this use: another program's protected data does not unprotect as
// ours, nor ours as theirs, even for the same user.
constexpr char kEntropy[] = "Kalvor plug-in setting";

DATA_BLOB Blob(std::string_view AData) {
  DATA_BLOB blob;
  blob.cbData = static_cast<DWORD>(AData.size());
  blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(AData.data()));
  return blob;
}

// The system's output copied out, then wiped and freed: a secret must not stay behind in memory
// the system allocated.
std::string TakeOutput(DATA_BLOB& AOutput) {
  std::string data(reinterpret_cast<const char*>(AOutput.pbData), AOutput.cbData);
  SecureZeroMemory(AOutput.pbData, AOutput.cbData);
  LocalFree(AOutput.pbData);
  return data;
}

} // namespace

bool HasUserDataProtection() {
  return true;
}

std::optional<std::string> ProtectForCurrentUser(std::string_view AData) {
  DATA_BLOB input = Blob(AData);
  DATA_BLOB entropy = Blob(kEntropy);
  DATA_BLOB output{};
  if (!CryptProtectData(&input, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &output))
    return std::nullopt;
  return TakeOutput(output);
}

std::optional<std::string> UnprotectForCurrentUser(std::string_view AProtected) {
  DATA_BLOB input = Blob(AProtected);
  DATA_BLOB entropy = Blob(kEntropy);
  DATA_BLOB output{};
  if (!CryptUnprotectData(&input, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &output))
    return std::nullopt;
  return TakeOutput(output);
}

} // namespace kalvor
