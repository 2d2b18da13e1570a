#include "../Interrupt.h"

#include <windows.h>

#include <atomic>

namespace kalvor::host {

namespace {
// The system calls the handler on a thread of its own.
std::atomic<void (*)()> gCancel{nullptr};
BOOL WINAPI OnControl(DWORD AEvent) {
  if (AEvent != CTRL_C_EVENT && AEvent != CTRL_BREAK_EVENT)
    return FALSE;
  if (void (*cancel)() = gCancel.load())
    cancel();
  return TRUE;
}
} // namespace

void InstallInterruptHandler(void (*ACancel)()) {
  gCancel = ACancel;
  SetConsoleCtrlHandler(OnControl, TRUE);
}

void RemoveInterruptHandler() {
  SetConsoleCtrlHandler(OnControl, FALSE);
  gCancel = nullptr;
}

} // namespace kalvor::host
