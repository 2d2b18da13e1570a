// A library-owned string handed to the host: valid until the same slot is filled again or the
// library is unloaded. Never hands out a null pointer.
#pragma once

#include <string>

namespace kalvor {

class TResultSlot {
public:
  const char16_t* Set(std::u16string AText) {
    fText = std::move(AText);
    return fText.c_str();
  }
  void Release() {
    fText.clear();
    fText.shrink_to_fit();
  }

private:
  std::u16string fText;
};

} // namespace kalvor
