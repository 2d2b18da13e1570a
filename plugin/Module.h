// The library's single engine and its life from load to unload. Load and unload run under the
// loader lock on Windows: they MUST NOT load libraries, start or wait for threads.
#pragma once

#include "kalvor/KalvorAIEngine.h"

namespace kalvor {

extern TKalvorAIEngine* TheEngine;

bool ModuleLoad() noexcept;
void ModuleUnload() noexcept;

// Makes the table of strings handed to the host (part of load); false when memory ran out.
bool CreateResultSlots() noexcept;
// Releases the strings handed to the host (part of unload).
void ReleaseResultSlots() noexcept;

} // namespace kalvor
