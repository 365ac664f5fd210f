// Region copy and copies into a larger image with a replicated or constant border
// (four-channel 8-bit pixels, moved as whole 4-byte units).
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"

extern "C" {
// Copies width x 4 bytes of each row. Null pointer: ippStsNullPtrErr; size below 1:
// ippStsSizeErr; steps are not validated.
IppStatus ippiCopy_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                          IppiSize size);
// Places src at (left, top) of dst and fills the margins with the nearest edge pixel. src == dst
// runs the in-place form: the pointer is the source region inside the destination image.
IppStatus ippiCopyReplicateBorder_8u_C4R(const uint8_t* src, int src_step, IppiSize src_size,
                                         uint8_t* dst, int dst_step, IppiSize dst_size, int top,
                                         int left);
// Places src at (left, top) of dst and fills the margins with *value (4 bytes).
IppStatus ippiCopyConstBorder_8u_C4R(const uint8_t* src, int src_step, IppiSize src_size,
                                     uint8_t* dst, int dst_step, IppiSize dst_size, int top,
                                     int left, const uint8_t* value);
}
