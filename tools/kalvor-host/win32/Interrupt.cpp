#include "../Interrupt.h"

#include <windows.h>

namespace kalvor::host {

namespace {
void (*volatile gCancel)() = nullptr;
BOOL WINAPI OnControl(DWORD AEvent) {
  if (AEvent != CTRL_C_EVENT && AEvent != CTRL_BREAK_EVENT)
    return FALSE;
  if (gCancel)
    gCancel(); // only sets a flag in the library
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
