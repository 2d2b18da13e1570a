// Ctrl-C while models are installed: asks the library to stop instead of killing the process.
#pragma once

namespace kalvor::host {

// While installed, an interrupt calls ACancel (once per interrupt) and the process goes on.
void InstallInterruptHandler(void (*ACancel)());
void RemoveInterruptHandler();

} // namespace kalvor::host
