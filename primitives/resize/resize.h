// Resampling of 4-channel 8-bit images by independent x and y factors and shifts, with a
// separable kernel that widens when the image is reduced (antialiasing), and the two queries
// that size its destination rectangle and its caller-supplied work buffer.
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"

extern "C" {

// Interpolation codes: the mode in bits 0..28, flags in bits 29..31.
enum : uint32_t {
  ippInterpNearest = 1,
  ippInterpLinear = 2,
  ippInterpCubic = 4,
  ippInterpCubic2 = 5,
  ippInterpCubic3 = 6,
  ippInterpCubic4 = 7,
  ippInterpSuper = 8,
  ippInterpLanczos = 16,
  ippInterpAntialias = 0x20000000u,
  ippInterpEdgeCoverage = 0x40000000u,
  ippInterpEdgeSmooth = 0x80000000u,
};

// The destination rectangle src maps to; ippStsNoOperation (dst untouched) when it is empty.
IppStatus ippiResizeGetDstRect(IppiRect src, IppiRect* dst, double x_factor, double y_factor,
                               double x_shift, double y_shift, uint32_t interpolation);
// The work-buffer bytes ippiResizeScaleShift_8u_C4R needs for these rectangles; a size of 2^31
// or more sets *size to 0 and gives ippStsSizeErr.
IppStatus ippiResizeGetBufferSize(IppiRect src_roi, IppiRect dst_roi, int channels,
                                  uint32_t interpolation, int* size);
// Resamples src_roi (taps may read anywhere in the src_size image) into the part of dst_roi the
// mapped source covers; other destination bytes keep their values. The work buffer holds at
// least ippiResizeGetBufferSize(src_roi, dst_roi, 4, interpolation) bytes, any alignment.
IppStatus ippiResizeScaleShift_8u_C4R(const uint8_t* src, IppiSize src_size, int src_step,
                                      IppiRect src_roi, uint8_t* dst, int dst_step,
                                      IppiRect dst_roi, double x_factor, double y_factor,
                                      double x_shift, double y_shift, uint32_t interpolation,
                                      uint8_t* buffer);
}

namespace qor {

// True when the mode is one of 1, 2, 4..7, 8, 16 and at most one of the three flags is set.
bool interpolation_code_valid(uint32_t interpolation) noexcept;

}  // namespace qor
