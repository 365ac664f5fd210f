// Environment, affinity, threads and fork handlers of the worker pool, through POSIX calls.
#include <pthread.h>
#include <sched.h>

#include <cstdlib>

#include "platform/os/os.h"

namespace qor::os {

// *value is written only when the variable exists; a variable set to the empty string returns true
// with an empty value.
bool environment_variable(const char* name, std::string* value) {
  const char* text = std::getenv(name);
  if (text == nullptr) return false;
  *value = text;
  return true;
}

int affinity_processor_count() {
#if defined(__EMSCRIPTEN__)
  return 1;  // the WebAssembly build starts no threads
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 asks for the calling thread's mask. A failed call returns 1, and so does an empty mask
  // below, so the result is at least 1.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count < 1 ? 1 : count;
#endif
}

namespace {
struct Start {
  void (*body)(void*);
  void* argument;
};
void* run_thread(void* start) {
  // The heap block is copied and freed before the body runs, so it is released however long the
  // body takes.
  const Start copy = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  copy.body(copy.argument);
  return nullptr;
}
}  // namespace

bool start_thread(void (*body)(void*), void* argument, Thread* thread) {
  auto* start = new (std::nothrow) Start{body, argument};
  if (start == nullptr) return false;
  pthread_t id;
  if (pthread_create(&id, nullptr, run_thread, start) != 0) {
    // pthread_create failed, so no thread will free the block; it is freed here.
    delete start;
    return false;
  }
  thread->handle = static_cast<uintptr_t>(id);
  return true;
}

void join_thread(Thread thread) {
  pthread_join(static_cast<pthread_t>(thread.handle), nullptr);
}

int worker_idle_exit_milliseconds() {
  return 0;
}

void at_fork(void (*prepare)(), void (*parent)(), void (*child)()) {
  // pthread_atfork runs prepare before fork, then parent in the parent and child in the child.
  pthread_atfork(prepare, parent, child);
}

}  // namespace qor::os
