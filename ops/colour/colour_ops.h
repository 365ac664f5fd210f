// The frame shared by the HLS and HSV exports, open to tests with a primitive of their own.
#pragma once

#include <cstdint>

#include "frame/report_sites.h"
#include "primitives/core/ipp_types.h"

namespace qor {

using PixelPrimitive = IppStatus(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                 IppiSize roi);

// Checks both objects (pixels, 32 bits, a destination at least the source's size), runs the
// primitive over the source's size in memory order and reports a failure at `site`; 1 or 0.
// With opaque_black_first the whole destination is first filled with 0xFF000000.
int convert_image(void* dst, void* src, const ReportSite& site, PixelPrimitive* primitive,
                  bool opaque_black_first);

}  // namespace qor
