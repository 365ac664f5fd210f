// Process-wide state, all of it set at load: the graphics runtime token, its shut-down flag and
// (in the primitive layer) the variant index.
#include "frame/library.h"

#include <atomic>
#include <cstdint>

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
  // The worker pool's setting (QOR_NUM_THREADS) is read by the pool itself when a call first
  // needs it, so that a host may set it after loading the library.
}

void process_detach(bool wait_for_workers) noexcept {
  shutdown_pool(wait_for_workers);
  // exchange: of two detaches racing, only one sees the flag clear.
  if (!g_graphics_shut_down.exchange(true)) os::graphics_shutdown(g_graphics_token);
}

}  // namespace qor
