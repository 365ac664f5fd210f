// The driver of the 3 x 3 row kernels (Gaussian, sharpen, dilation, erosion): one destination row
// from three source rows, in raster order, in place or not.
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"

namespace qor {

// One destination row of `width` four-channel pixels from three source rows, each pointing at
// the region's first pixel with one pixel of margin either side. out never overlaps the inputs.
using Rows3Kernel = void(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                         uint8_t* out, int width);

// Runs the kernel over the region. src == dst keeps copies of the two source rows still needed,
// so the result equals the out-of-place result; ippStsMemAllocErr when they cannot be had.
IppStatus run_rows3(Rows3Kernel* kernel, const uint8_t* src, int src_step, uint8_t* dst,
                    int dst_step, IppiSize roi);

}  // namespace qor
