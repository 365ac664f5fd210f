// Tone primitives: the fixed gamma curve through a 256-entry table and the per-channel mean of a
// four-channel region; and the per-pixel loops of the tone and white-balance operations (table
// remap, saturated channel offsets, the colour histogram).
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/core/ipp_types.h"

extern "C" {
// Destination bytes 0, 1, 2 = gamma table[source byte]; byte 3 of the destination is left
// alone. Null pointer: ippStsNullPtrErr; size below 1: ippStsSizeErr; a step below 1:
// ippStsStepErr.
IppStatus ippiGammaFwd_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                               IppiSize roi);
// Means of bytes 0, 1, 2 over the region into mean[0..2]: integer row sums, then the sum of the
// rows times 1 / (width x height). Null result or source: ippStsNullPtrErr; size below 1:
// ippStsSizeErr; steps are not checked.
IppStatus ippiMean_8u_AC4R(const uint8_t* src, int src_step, IppiSize roi, double mean[3]);
}

namespace qor {

// The Rec. 709 transfer curve on 0..255, rounded; entry 1 is 4.
extern const uint8_t kGammaTable[256];

// How a table remap fills byte 3 of the destination.
enum class AlphaSource { kKeepDestination, kCopySource };

// Destination bytes 0, 1, 2 = table[source byte] over a region of checked, positive size; byte 3
// as `alpha` says. src and dst may be the same region.
void remap_colour_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                         const uint8_t table[256], AlphaSource alpha);
// Destination byte c = source byte c + offset[c], limited to 0..255, for c = 0, 1, 2; byte 3
// copied. Any 32-bit offsets.
void add_offsets_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                        const int offset[3]);
// The near-white pixels of a region and their chroma: see near_white_sums.
struct NearWhiteSums {
  uint32_t count = 0;  // signed 32-bit sums, kept unsigned so that they wrap
  uint32_t cb = 0;
  uint32_t cr = 0;
};
// Adds to `sums` every pixel with luma Y above 120, |Cb| and |Cr| below 30 and Y - |Cr| - |Cb|
// above 180, where Y = (299 c0 + 587 c1 + 114 c2) / 1000, Cb = (5000 c2 - 3313 c1 - 1687 c0) /
// 10000, Cr = (5000 c0 - 4187 c1 - 813 c2) / 10000, divisions truncating toward zero.
void near_white_sums_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, NearWhiteSums* sums);
// Adds bytes 0, 1, 2 of every pixel of the region to one histogram of 256 bins.
void count_colour_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, uint64_t bins[256]);

}  // namespace qor
