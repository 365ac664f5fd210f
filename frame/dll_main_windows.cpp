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
      // Under the loader lock: never wait on a worker. None runs by now: after FreeLibrary the
      // module unloads only once every worker has dropped its reference to it, and at process
      // exit the system has ended them.
      qor::process_detach(/*wait_for_workers=*/false);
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
