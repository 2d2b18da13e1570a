// Load and unload notifications of the library, per platform.
#include "Module.h"

#ifdef _WIN32
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD AReason, LPVOID AReserved) {
  switch (AReason) {
  case DLL_PROCESS_ATTACH:
    return kalvor::ModuleLoad() ? TRUE : FALSE;
  case DLL_PROCESS_DETACH:
    // At process exit (AReserved set) other threads are already gone, possibly holding locks:
    // the system reclaims everything, so nothing is torn down.
    if (!AReserved)
      kalvor::ModuleUnload();
    return TRUE;
  default:
    return TRUE;
  }
}
#else
__attribute__((constructor)) static void KalvorLibraryLoad() {
  kalvor::ModuleLoad();
}
__attribute__((destructor)) static void KalvorLibraryUnload() {
  kalvor::ModuleUnload();
}
#endif
