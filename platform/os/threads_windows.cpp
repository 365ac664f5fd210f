// Environment, affinity and threads of the worker pool, through Win32 calls. A worker holds a
// reference to this module from before it starts until FreeLibraryAndExitThread, so the module
// stays mapped while any worker's code runs, and DLL_PROCESS_DETACH never waits on a worker under
// the loader lock: after FreeLibrary the module unloads once the idle workers have ended, and at
// process exit the system has already ended them.
#include <windows.h>

#include <new>

#include "platform/os/os.h"

namespace qor::os {

bool environment_variable(const char* name, std::string* value) {
  const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
    value->clear();  // set, and empty
    return true;
  }
  std::string text(size, '\0');
  const DWORD length = GetEnvironmentVariableA(name, text.data(), size);
  if (length >= size) return false;
  text.resize(length);
  *value = text;
  return true;
}

int affinity_processor_count() {
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return 1;
  int count = 0;
  for (; process_mask != 0; process_mask &= process_mask - 1)
    ++count;
  return count < 1 ? 1 : count;
}

namespace {
struct Start {
  void (*body)(void*);
  void* argument;
  HMODULE module;
};
DWORD WINAPI run_thread(LPVOID start) {
  const Start copy = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  copy.body(copy.argument);
  FreeLibraryAndExitThread(copy.module, 0);
}
}  // namespace

bool start_thread(void (*body)(void*), void* argument, Thread* thread) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&run_thread), &module))
    return false;
  auto* start = new (std::nothrow) Start{body, argument, module};
  if (start == nullptr) {
    FreeLibrary(module);
    return false;
  }
  HANDLE handle = CreateThread(nullptr, 0, run_thread, start, 0, nullptr);
  if (handle == nullptr) {
    delete start;
    FreeLibrary(module);
    return false;
  }
  CloseHandle(handle);
  thread->handle = 0;
  return true;
}

void join_thread(Thread /*thread*/) {}

int worker_idle_exit_milliseconds() {
  return 200;
}

void at_fork(void (*)(), void (*)(), void (*)()) {}

}  // namespace qor::os
