// The two internal resize operations behind ippResize (stretch and letter-box); the exports
// ippResize and ippResizeScale are declared in the public header.
#pragma once

#include <cstdint>

#include "primitives/resize/resize.h"

namespace qor {

// The resampler's mode behind every resize export and the file path.
inline constexpr uint32_t kAntialiasedLinear = ippInterpAntialias | ippInterpLinear;
// ippResize's two warning lines (lines 333 and 334 of its report) before a resample whose work
// buffer of `size` bytes passes 100 MiB; nothing for a smaller one.
void report_large_work_buffer(int size, IppiSize src, IppiSize dst);

// Stretches src over the whole of dst; 1 on success, 0 on failure (logged as the rules say).
int resize_ex(void* src, void* dst) noexcept;
// Scales src uniformly to fit dst and centres it; the bars keep their bytes. 1 or 0.
int resize_letter_box(void* src, void* dst) noexcept;

}  // namespace qor
