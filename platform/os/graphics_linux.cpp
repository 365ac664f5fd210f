// Stand-in for the Windows graphics runtime: there is none to start on Linux, so start-up and
// shut-down only count how often they ran, for the tests of "at most once".
#include <atomic>

#include "platform/os/os.h"

namespace qor::os {
namespace {
std::atomic<int> startups{0};
std::atomic<int> shutdowns{0};
}  // namespace

int graphics_startup(uintptr_t* token) {
  const int n = ++startups;
  if (token != nullptr) *token = static_cast<uintptr_t>(n);
  return 0;
}

void graphics_shutdown(uintptr_t) {
  ++shutdowns;
}

int graphics_startup_count() {
  return startups.load();
}
int graphics_shutdown_count() {
  return shutdowns.load();
}

}  // namespace qor::os
