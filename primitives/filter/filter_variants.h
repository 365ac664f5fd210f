// Kernel types, per-target declarations and the family table of the filter primitives. Kernels get
// checked arguments; the entry points and drivers own aliasing (in-place rings and copies).
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"
#include "primitives/core/rows3.h"
#include "primitives/core/variants.h"

namespace qor {

// ---- Box filter: column sums plus a sliding row sum ----

// How a window sum S becomes a byte. Fixed point: (S x multiplier + addend) >> shift, formed in
// 64 bits. Floating point (areas from 8101): S x reciprocal + 0.000009 in single precision,
// truncated.
struct BoxScale {
  bool floating = false;
  bool product_fits_32 = false;  // 255 x area x multiplier + addend < 2^32
  bool stream_output = false;    // large destination: kernels may bypass the cache
  bool sums_fit_16 = false;      // 255 x area < 2^16
  int window_height = 0;         // rows summed in each column sum
  uint32_t multiplier = 0;
  uint32_t addend = 0;
  int shift = 0;
  float reciprocal = 0.0f;
};
inline constexpr float kBoxFloatBias = 0.000009f;

// colsum[i] += add[i] for count bytes.
using BoxColumnAddKernel = void(uint32_t* colsum, const uint8_t* add, int count);
// colsum[i] += add[i] - sub[i] for count bytes.
using BoxColumnUpdateKernel = void(uint32_t* colsum, const uint8_t* add, const uint8_t* sub,
                                   int count);
// One destination row of `width` pixels from the column sums of (width + window_width - 1)
// pixels and one spare pixel after them (zero).
using BoxRowKernel = void(const uint32_t* colsum, uint8_t* dst, int width, int window_width,
                          const BoxScale& scale);

namespace ref {
void box_column_add(uint32_t* colsum, const uint8_t* add, int count);
void box_column_update(uint32_t* colsum, const uint8_t* add, const uint8_t* sub, int count);
void box_row_8u_c4(const uint32_t* colsum, uint8_t* dst, int width, int window_width,
                   const BoxScale& scale);
void box_row_8u_c1(const uint32_t* colsum, uint8_t* dst, int width, int window_width,
                   const BoxScale& scale);
}  // namespace ref
// Four channels with 16-bit column sums, for windows up to kBoxSplitMaxHeight rows: pixel i's
// sums of channels 0 and 2 are even[2i], even[2i + 1], those of channels 1 and 3 odd[2i],
// odd[2i + 1]. Byte pairs in memory order split into these lanes with a mask and a shift, and a
// row of sums stays in the first-level cache.
inline constexpr int kBoxSplitMaxHeight = 128;  // 255 x 128 < 2^15: differences fit 16 signed bits
// Adds row `add` (and subtracts row `sub`, unless null) to the sums of `pixels` pixels. `next`
// (or null) is the row the following call adds, which kernels may fetch into the cache meanwhile.
using BoxSplitColumnKernel = void(uint16_t* even, uint16_t* odd, const uint8_t* add,
                                  const uint8_t* sub, int pixels, const uint8_t* next);
// One destination row of `width` pixels from the split sums of width + window_width - 1 pixels;
// the pixel before them is read too and may hold any value.
using BoxSplitRowKernel = void(const uint16_t* even, const uint16_t* odd, uint8_t* dst, int width,
                               int window_width, const BoxScale& scale);
namespace ref {
void box_split_columns(uint16_t* even, uint16_t* odd, const uint8_t* add, const uint8_t* sub,
                       int pixels, const uint8_t* next);
void box_split_row_8u_c4(const uint16_t* even, const uint16_t* odd, uint8_t* dst, int width,
                         int window_width, const BoxScale& scale);
}  // namespace ref

QOR_DECLARE_PER_TARGET(BoxColumnAddKernel box_column_add)
QOR_DECLARE_PER_TARGET(BoxColumnUpdateKernel box_column_update)
QOR_DECLARE_PER_TARGET(BoxRowKernel box_row_8u_c4)
QOR_DECLARE_PER_TARGET(BoxRowKernel box_row_8u_c1)
QOR_DECLARE_PER_TARGET(BoxSplitColumnKernel box_split_columns)
QOR_DECLARE_PER_TARGET(BoxSplitRowKernel box_split_row_8u_c4)

// The byte of window sum `sum` by the scale's rule.
inline uint8_t box_scale_sum(uint64_t sum, const BoxScale& scale) {
  if (scale.floating)
    return static_cast<uint8_t>(
        static_cast<int>(static_cast<float>(sum) * scale.reciprocal + kBoxFloatBias));
  return static_cast<uint8_t>((sum * scale.multiplier + scale.addend) >> scale.shift);
}

// Channel c's sums over split columns first .. first + count - 1 (first may be -1), wrapping
// modulo 2^32 like the running sums that continue from them.
inline void box_split_window_sums(const uint16_t* even, const uint16_t* odd, int64_t first,
                                  int count, uint32_t sums[4]) {
  for (int c = 0; c < 4; ++c) {
    const uint16_t* lanes = (c % 2 == 0 ? even : odd) + c / 2;
    uint32_t sum = 0;
    for (int64_t i = first; i < first + count; ++i)
      sum += lanes[2 * i];
    sums[c] = sum;
  }
}

// The scale of a window of `area` pixels (channels 1 or 4; `c1_out_of_place` selects the
// one-channel 5 x 5 and 7 x 7 factors).
BoxScale box_scale(IppiSize mask, bool c1_out_of_place);
struct FilterKernels;
// The box filter with checked arguments on `channels` (1 or 4) interleaved channels, with the
// given level's kernels. src == dst runs in place. ippStsMemAllocErr when work memory is short.
IppStatus filter_box(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                     IppiSize mask, IppiPoint anchor, int channels, const FilterKernels& kernels);

// ---- 3 x 3 row filters (Gaussian 33 and sharpen): Rows3Kernel (primitives/core/rows3.h), one
// destination row from three source rows, run by run_rows3. ----
namespace ref {
void gauss3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                      uint8_t* out, int width);
void sharpen_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                       uint8_t* out, int width);
}  // namespace ref
QOR_DECLARE_PER_TARGET(Rows3Kernel gauss3_row_8u_c4)
QOR_DECLARE_PER_TARGET(Rows3Kernel sharpen_row_8u_c4)

IppStatus filter_gauss5(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi);

// ---- Square medians: one destination row from the window's rows (3 or 5 pointers, each at
// the region's first pixel with the margin either side). The out row never overlaps them. ----
using MedianKernel = void(const uint8_t* const* rows, uint8_t* out, int width);

namespace ref {
void median3x3_8u_c4(const uint8_t* const* rows, uint8_t* out, int width);
void median5x5_8u_c4(const uint8_t* const* rows, uint8_t* out, int width);
}  // namespace ref
QOR_DECLARE_PER_TARGET(MedianKernel median3x3_8u_c4)
QOR_DECLARE_PER_TARGET(MedianKernel median5x5_8u_c4)

// Any odd window by a sliding per-channel histogram; src is the centred window's centre.
// ippStsMemAllocErr when the histograms cannot be had.
IppStatus median_histogram_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                 IppiSize roi, IppiSize mask);
// The square median with checked arguments, src already centred, with the given level's kernels.
IppStatus filter_median(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                        IppiSize mask, const FilterKernels& kernels);

// ---- Raster-order medians: each computed value is written before the next is computed ----
using VerticalMedianKernel = void(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                  IppiSize roi, int radius);
namespace ref {
void median_vert_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                       int radius);
}
QOR_DECLARE_PER_TARGET(VerticalMedianKernel median_vert_8u_c4)

// ---- The family: every filter kernel of one level, chosen once per call ----
struct FilterKernels {
  BoxColumnAddKernel* box_column_add;
  BoxColumnUpdateKernel* box_column_update;
  BoxRowKernel* box_row_c4;
  BoxRowKernel* box_row_c1;
  BoxSplitColumnKernel* box_split_columns;
  BoxSplitRowKernel* box_split_row;
  Rows3Kernel* gauss3_row;
  Rows3Kernel* sharpen_row;
  MedianKernel* median3x3;
  MedianKernel* median5x5;
  VerticalMedianKernel* median_vert;
};
// clang-format off
#define QOR_FILTER_SET(ns)                                                                  \
  FilterKernels{ns::box_column_add,    ns::box_column_update,   ns::box_row_8u_c4,          \
                ns::box_row_8u_c1,     ns::box_split_columns,   ns::box_split_row_8u_c4,    \
                ns::gauss3_row_8u_c4,  ns::sharpen_row_8u_c4,   ns::median3x3_8u_c4,        \
                ns::median5x5_8u_c4,   ns::median_vert_8u_c4}
// clang-format on
inline constexpr FamilyTable<FilterKernels> kFilterKernels =
    make_family_table(QOR_FILTER_SET(ref), {QOR_FAMILY_LEVELS(QOR_FILTER_SET)});
#undef QOR_FILTER_SET

// The middle value of n (odd, at most 25) values, reordering them: insertion sort.
inline uint8_t small_median(uint8_t* values, int n) {
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && values[j - 1] > values[j]; --j) {
      const uint8_t t = values[j];
      values[j] = values[j - 1];
      values[j - 1] = t;
    }
  return values[n / 2];
}

void median_horiz_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                        int radius);
void median_cross_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                         int radius);

}  // namespace qor
