// The Windows graphics runtime (GDI+): started and shut down by the library's entry point. The
// counters let tests check that the shut-down runs at most once.
#include <windows.h>
// windows.h first: gdiplus.h relies on its types.
#include <gdiplus.h>

#include <atomic>

#include "platform/os/os.h"

namespace qor::os {
namespace {
std::atomic<int> startups{0};
std::atomic<int> shutdowns{0};
}  // namespace

int graphics_startup(uintptr_t* token) {
  ++startups;
  // Version 1, no debug callback, the background thread and the external codecs not suppressed.
  Gdiplus::GdiplusStartupInput input(nullptr, FALSE, FALSE);
  ULONG_PTR value = 0;
  const Gdiplus::Status status = Gdiplus::GdiplusStartup(&value, &input, nullptr);
  if (token != nullptr) *token = static_cast<uintptr_t>(value);
  return static_cast<int>(status);
}

void graphics_shutdown(uintptr_t token) {
  ++shutdowns;
  Gdiplus::GdiplusShutdown(static_cast<ULONG_PTR>(token));
}

int graphics_startup_count() {
  return startups.load();
}
int graphics_shutdown_count() {
  return shutdowns.load();
}

}  // namespace qor::os
