// Ctrl-C while a command waits for the server: the library is asked to stop instead of the
// process being killed.
#pragma once

namespace kalvor::host {

// While installed, each interrupt calls ACancel on a thread of its own (never inside a signal
// handler, where the library may not be called) and the process goes on.
void InstallInterruptHandler(void (*ACancel)());
// Waits for a call of ACancel that has begun, then lets Ctrl-C end the process again.
void RemoveInterruptHandler();

} // namespace kalvor::host
