#include "../Worker.h"

#include <dlfcn.h>

#include <system_error>
#include <thread>

// The C library's registration of a thread's exit handlers (what thread_local destructors use).
// They run in the C library after the thread has left our code, which makes them the place to
// drop the worker's reference to the library. ALibrary is an address inside the library the
// handler belongs to; that library stays loaded until the handler has run.
extern "C" int __cxa_thread_atexit_impl(void (*AHandler)(void*), void* AObject, void* ALibrary);

namespace kalvor {

namespace {

// The shared library this code is part of, opened once more: a dlclose by the host while a worker
// runs then leaves it mapped. nullptr when the code is part of the program itself, which is never
// unmapped.
void* HoldThisLibrary() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&HoldThisLibrary), &info) || !info.dli_fname)
    return nullptr;
  return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
}

// Runs on the worker thread: the reference is dropped when the thread ends, by the C library, as
// FreeLibraryAndExitThread does on Windows. When that cannot be arranged the library stays
// loaded, which is safe.
void ReleaseAtThreadExit(void* AHold) {
  if (!AHold)
    return;
  // dlclose's result is of no use at thread exit; the C library calls it as a void handler. The
  // handler belongs to the library that holds dlclose, not to ours, or ours would stay loaded.
  const auto release = reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(&dlclose));
  __cxa_thread_atexit_impl(release, AHold, reinterpret_cast<void*>(release));
}

} // namespace

bool StartDetachedWorker(std::function<void()> AWork) {
  void* hold = HoldThisLibrary();
  try {
    std::thread([work = std::move(AWork), hold] {
      ReleaseAtThreadExit(hold);
      try {
        work();
      } catch (...) {
        // A background job has nobody to report to; it must not take the process down.
      }
    }).detach();
    return true;
  } catch (const std::system_error&) {
    if (hold)
      dlclose(hold);
    return false;
  }
}

} // namespace kalvor
