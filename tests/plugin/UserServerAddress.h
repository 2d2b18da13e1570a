// Sets the model server address the way a user of this platform does, for the library under
// test: KALVOR_HOST natively; on Windows the per-user registry value (the variable is removed so
// the registry decides). Test code only; one file per platform.
#pragma once

namespace kalvor::test {

// The setting in force until the object is destroyed; then what was there before comes back.
class TUserServerAddress {
public:
  explicit TUserServerAddress(const char* AValue); // nullptr: no setting
  ~TUserServerAddress();
  TUserServerAddress(const TUserServerAddress&) = delete;
  TUserServerAddress& operator=(const TUserServerAddress&) = delete;

  // How the library names the setting in its messages.
  static const char* SourceName();
  // True where the setting is the registry value (and KALVOR_HOST comes before it).
  static bool IsRegistry();
  // KALVOR_HOST itself, until the object is destroyed; nullptr removes it.
  static void SetVariable(const char* AValue);

private:
  struct TSaved;
  TSaved* fSaved;
};

} // namespace kalvor::test
