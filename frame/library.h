// Load and unload of the library (process attach and detach).
#pragma once

namespace qor {

// Starts the graphics runtime, clears the shut-down flag and selects the primitive variants.
void process_attach() noexcept;
// Shuts the graphics runtime down, at most once per process however often it is called.
void process_detach() noexcept;

}  // namespace qor
