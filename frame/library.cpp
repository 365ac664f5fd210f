// Process-wide state, all of it set at load: the graphics runtime token, its shut-down flag and
// (in the primitive layer) the variant index.
#include "frame/library.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/os/os.h"
#include "primitives/core/cpu_features.h"
#include "primitives/core/pool.h"

namespace qor {
namespace {
uintptr_t g_graphics_token = 0;
std::atomic<bool> g_graphics_shut_down{true};
}  // namespace

void process_attach() noexcept {
  os::graphics_startup(&g_graphics_token);
  g_graphics_shut_down.store(false);
  ippSelectVariant();
  // The worker pool, off unless the process asks for it; read once, like the processor level.
  std::string threads;
  configure_pool(os::environment_variable("QOR_NUM_THREADS", &threads)
                     ? pool_threads_from(threads.c_str(), os::affinity_processor_count())
                     : 1);
}

void process_detach(bool wait_for_workers) noexcept {
  shutdown_pool(wait_for_workers);
  // exchange: of two detaches racing, only one sees the flag clear.
  if (!g_graphics_shut_down.exchange(true)) os::graphics_shutdown(g_graphics_token);
}

}  // namespace qor
