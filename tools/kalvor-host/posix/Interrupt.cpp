#include "../Interrupt.h"

#include <csignal>

namespace kalvor::host {

namespace {
void (*gCancel)() = nullptr;
void OnInterrupt(int) {
  if (gCancel)
    gCancel(); // only sets a flag in the library
}
} // namespace

void InstallInterruptHandler(void (*ACancel)()) {
  gCancel = ACancel;
  std::signal(SIGINT, OnInterrupt);
}

void RemoveInterruptHandler() {
  std::signal(SIGINT, SIG_DFL);
  gCancel = nullptr;
}

} // namespace kalvor::host
