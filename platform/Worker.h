// A background thread that frees itself. The thread holds a reference to the library that
// contains this code until it has left it (a module reference on Windows, a dlopen reference
// elsewhere), so unloading the library while it runs cannot unmap code under its feet; no global
// thread object exists that could be destroyed at unload.
#pragma once

#include <functional>

namespace kalvor {

// Runs AWork on a new detached thread. AWork MUST NOT touch objects that the caller may destroy
// while it runs; share state through shared_ptr. Returns false when no thread could be started
// (AWork is then not run).
bool StartDetachedWorker(std::function<void()> AWork);

} // namespace kalvor
