#include "../Worker.h"

#include <windows.h>

#include <memory>

namespace kalvor {

namespace {

struct TWorkerStart {
  std::function<void()> Work;
  HMODULE Module;
};

DWORD WINAPI RunWorker(LPVOID AStart) {
  std::unique_ptr<TWorkerStart> start(static_cast<TWorkerStart*>(AStart));
  try {
    start->Work();
  } catch (...) {
    // A background job has nobody to report to; it must not take the process down.
  }
  const HMODULE module = start->Module;
  start.reset();
  // Drops the reference taken in StartDetachedWorker and exits without returning into code that
  // may be unmapped by that very release.
  FreeLibraryAndExitThread(module, 0);
  return 0;
}

} // namespace

bool StartDetachedWorker(std::function<void()> AWork) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&RunWorker), &module))
    return false;
  auto* start = new TWorkerStart{std::move(AWork), module};
  HANDLE thread = CreateThread(nullptr, 0, RunWorker, start, 0, nullptr);
  if (!thread) {
    delete start;
    FreeLibrary(module);
    return false;
  }
  CloseHandle(thread);
  return true;
}

} // namespace kalvor
