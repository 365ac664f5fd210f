// The DLL's entry point: process attach starts the graphics runtime and selects the primitive
// variants, process detach shuts the runtime down (at most once); thread attach and detach do
// nothing. TRUE for every reason.
#include <windows.h>

#include "frame/library.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      qor::process_attach();
      break;
    case DLL_PROCESS_DETACH:
      qor::process_detach();
      break;
    default:
      break;
  }
  return TRUE;
}

// Holds the first or last slot of the export table while the export of that ordinal is not built
// yet (see cmake/gen_module_definition.cmake); exported without a name, never called by a host.
extern "C" int qor_unfilled_export_slot() {
  return 0;
}
