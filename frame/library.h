// Load and unload of the library (process attach and detach).
#pragma once

namespace qor {

// Starts the graphics runtime, clears the shut-down flag and selects the primitive variants. (The
// worker pool reads its thread count, QOR_NUM_THREADS, on first use: primitives/core/pool.h.)
void process_attach() noexcept;
// Shuts the graphics runtime down, at most once per process however often it is called, and ends
// the worker pool's threads, joining them when wait_for_workers (never under a loader lock).
void process_detach(bool wait_for_workers) noexcept;

}  // namespace qor
