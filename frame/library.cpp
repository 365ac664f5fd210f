// Process-wide state, all of it set at load: the graphics runtime token, its shut-down flag and
// (in the primitive layer) the variant index.
#include "frame/library.h"

#include <atomic>
#include <cstdint>

#include "platform/os/os.h"
#include "primitives/core/cpu_features.h"

namespace qor {
namespace {
uintptr_t g_graphics_token = 0;
std::atomic<bool> g_graphics_shut_down{true};
}  // namespace

void process_attach() noexcept {
  os::graphics_startup(&g_graphics_token);
  g_graphics_shut_down.store(false);
  ippSelectVariant();
}

void process_detach() noexcept {
  // exchange: of two detaches racing, only one sees the flag clear.
  if (!g_graphics_shut_down.exchange(true)) os::graphics_shutdown(g_graphics_token);
}

}  // namespace qor
