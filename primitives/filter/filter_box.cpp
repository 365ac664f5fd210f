// Box (mean) filters on four and one channels. Column sums of the window's rows are kept per
// source column and updated by the entering and leaving row; a running sum slides along each
// destination row, so the cost per pixel does not depend on the window.
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>  // the fence after streaming stores
#endif

#include <algorithm>
#include <cstring>

#include "primitives/core/pool.h"
#include "primitives/filter/filter.h"
#include "primitives/filter/filter_variants.h"
#include "primitives/filter/work_buffer.h"

namespace {
// Orders the streaming stores of the rows before what follows (only x86 streams past the cache).
inline void stream_fence() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_sfence();
#endif
}
}  // namespace

namespace qor {
namespace {

// Destinations above this many bytes are written with non-temporal stores.
constexpr int64_t kStreamingOutputBytes = 1048576;
// Areas below this use the fixed-point rule.
constexpr int64_t kBoxFixedPointAreaLimit = 8101;
// Above this area a window sum may pass 2^31 and only the 64-bit reference row kernel is used.
constexpr int64_t kBoxInt32AreaLimit = 8421504;  // 2^31 / 255

template <int kChannels>
void box_row(const uint32_t* colsum, uint8_t* dst, int width, int window_width,
             const BoxScale& scale) {
  for (int c = 0; c < kChannels; ++c) {
    uint64_t sum = 0;
    for (int i = 0; i < window_width; ++i)
      sum += colsum[i * kChannels + c];
    for (int x = 0; x < width; ++x) {
      dst[x * kChannels + c] = box_scale_sum(sum, scale);
      if (x + 1 < width)
        sum += static_cast<uint64_t>(colsum[(x + window_width) * kChannels + c]) -
               colsum[x * kChannels + c];
    }
  }
}

}  // namespace

namespace ref {
void box_column_add(uint32_t* colsum, const uint8_t* add, int count) {
  for (int i = 0; i < count; ++i)
    colsum[i] += add[i];
}
void box_column_update(uint32_t* colsum, const uint8_t* add, const uint8_t* sub, int count) {
  for (int i = 0; i < count; ++i)
    colsum[i] += static_cast<uint32_t>(add[i]) - sub[i];
}
void box_row_8u_c4(const uint32_t* colsum, uint8_t* dst, int width, int window_width,
                   const BoxScale& scale) {
  box_row<4>(colsum, dst, width, window_width, scale);
}
void box_row_8u_c1(const uint32_t* colsum, uint8_t* dst, int width, int window_width,
                   const BoxScale& scale) {
  box_row<1>(colsum, dst, width, window_width, scale);
}
}  // namespace ref

BoxScale box_scale(IppiSize mask, bool c1_out_of_place) {
  BoxScale scale;
  const int64_t area = static_cast<int64_t>(mask.width) * mask.height;
  if (area >= kBoxFixedPointAreaLimit) {
    scale.floating = true;
    scale.reciprocal = 1.0f / static_cast<float>(area);
    return scale;
  }
  if (c1_out_of_place && mask.width == 5 && mask.height == 5) {
    scale.multiplier = 20971;  // 2^19 / 25, rounded half up by the addend 2^18
    scale.addend = 262144;
    scale.shift = 19;
  } else if (c1_out_of_place && mask.width == 7 && mask.height == 7) {
    scale.multiplier = 5350;  // 2^18 / 49, rounded half up by the addend 2^17
    scale.addend = 131072;
    scale.shift = 18;
  } else if (area == 1) {
    scale.multiplier = 256;
    scale.shift = 8;
  } else if (mask.width + mask.height == 3) {
    scale.multiplier = 4096;
    scale.shift = 13;
  } else {
    // 1/A in single precision scaled to 32 bits, normalised so its top bit is set, then cut to
    // 12 significant bits and rounded up: (S x M) >> K never exceeds S / A by a whole level.
    const float reciprocal = 1.0f / static_cast<float>(area);
    uint32_t v = static_cast<uint32_t>(reciprocal * 4294967295.0f);
    int shifts = 0;
    while ((v & 0x80000000u) == 0 && shifts < 24) {
      v <<= 1;
      ++shifts;
    }
    scale.multiplier = (v >> 20) + 1;
    scale.shift = shifts + 12;
  }
  scale.sums_fit_16 = 255 * area < 65536;
  scale.product_fits_32 =
      255 * area * static_cast<int64_t>(scale.multiplier) + scale.addend <= int64_t{UINT32_MAX};
  return scale;
}

IppStatus filter_box(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                     IppiSize mask, IppiPoint anchor, int channels, const FilterKernels& kernels) {
  const bool in_place = src == dst;
  BoxScale scale = box_scale(mask, channels == 1 && !in_place);
  // Large results bypass the cache; in place they are read back, so they stay cached.
  scale.stream_output =
      !in_place && static_cast<int64_t>(roi.width) * roi.height * channels > kStreamingOutputBytes;
  const int64_t span_pixels = static_cast<int64_t>(roi.width) + mask.width - 1;
  const int64_t span_bytes = span_pixels * channels;
  if (span_bytes > INT32_MAX / 4) return ippStsMemAllocErr;
  const int span = static_cast<int>(span_bytes);

  WorkBuffer colsum_block(span_bytes * 4 + 16);
  uint32_t* colsum = colsum_block.as<uint32_t>();
  if (colsum == nullptr) return ippStsMemAllocErr;

  // In place, row y - 1 - anchor.y leaves the window after it has been overwritten: keep the
  // last anchor.y + 1 source rows (whole span, margins included) in a ring.
  const int ring_rows = in_place ? anchor.y + 1 : 0;
  WorkBuffer ring_block(in_place ? static_cast<int64_t>(ring_rows) * span : 1);
  uint8_t* ring = ring_block.as<uint8_t>();
  if (ring == nullptr) return ippStsMemAllocErr;

  BoxColumnAddKernel* column_add = kernels.box_column_add;
  BoxColumnUpdateKernel* column_update = kernels.box_column_update;
  const int64_t area = static_cast<int64_t>(mask.width) * mask.height;
  BoxRowKernel* row_kernel = area > kBoxInt32AreaLimit
                                 ? (channels == 4 ? ref::box_row_8u_c4 : ref::box_row_8u_c1)
                             : channels == 4 ? kernels.box_row_c4
                                             : kernels.box_row_c1;

  // Source row r of the window frame (r relative to the region), starting at its first column.
  const auto source_row = [&](int64_t r) {
    return src + r * src_step - static_cast<std::ptrdiff_t>(anchor.x) * channels;
  };

  std::memset(colsum, 0, static_cast<size_t>(span) * 4 + 16);
  for (int i = 0; i < mask.height; ++i)
    column_add(colsum, source_row(i - anchor.y), span);

  for (int y = 0; y < roi.height; ++y) {
    if (y > 0) {
      const int64_t leaving = static_cast<int64_t>(y) - 1 - anchor.y;
      const uint8_t* sub =
          in_place && leaving >= 0 ? ring + (leaving % ring_rows) * span : source_row(leaving);
      column_update(colsum, source_row(static_cast<int64_t>(y) - anchor.y + mask.height - 1), sub,
                    span);
    }
    if (in_place) std::memcpy(ring + (y % ring_rows) * span, source_row(y), span);
    row_kernel(colsum, dst + static_cast<std::ptrdiff_t>(y) * dst_step, roi.width, mask.width,
               scale);
  }
  if (scale.stream_output) stream_fence();
  return ippStsNoErr;
}

IppStatus box_filter_canvas(const uint8_t* src, int src_step, IppiSize src_size, IppiSize canvas,
                            IppiPoint origin, bool zero_outside, uint8_t* dst, int dst_step,
                            IppiSize dst_size, int r) {
  const FilterKernels& kernels = family_kernels(kFilterKernels);
  const int64_t window = 2 * static_cast<int64_t>(r) + 1;
  if (window > INT32_MAX) return ippStsMemAllocErr;
  const IppiSize mask{static_cast<int>(window), static_cast<int>(window)};
  BoxScale scale = box_scale(mask, false);
  scale.stream_output =
      static_cast<int64_t>(dst_size.width) * dst_size.height * 4 > kStreamingOutputBytes;
  const int w = src_size.width, h = src_size.height;

  // Column sums of canvas columns X_lo .. X_hi - 1: every column a window of the output reads
  // (-r .. dst width + r - 1) and the source's own columns.
  const int64_t x_lo = std::min<int64_t>(-static_cast<int64_t>(r), origin.x);
  const int64_t x_hi = std::max<int64_t>(static_cast<int64_t>(dst_size.width) + r,
                                         static_cast<int64_t>(origin.x) + w);
  const int64_t columns = x_hi - x_lo;
  if (columns * 16 > INT32_MAX || static_cast<int64_t>(w) * 4 > INT32_MAX / 2)
    return ippStsMemAllocErr;

  // Columns beside the source that repeat its edge columns (the rest beside it stay 0).
  const int64_t left_from = zero_outside ? std::max<int64_t>(0, x_lo) : x_lo;
  const int64_t right_to = zero_outside ? std::min<int64_t>(canvas.width, x_hi) : x_hi;

  const auto row = [&](int64_t y) -> const uint8_t* {
    if (zero_outside && (y < 0 || y >= canvas.height)) return nullptr;
    return src + std::clamp<int64_t>(y - origin.y, 0, h - 1) * src_step;
  };
  BoxColumnAddKernel* column_add = kernels.box_column_add;
  BoxColumnUpdateKernel* column_update = kernels.box_column_update;
  BoxRowKernel* row_kernel = mask.width * static_cast<int64_t>(mask.height) > kBoxInt32AreaLimit
                                 ? ref::box_row_8u_c4
                                 : kernels.box_row_c4;
  // Destination rows first .. end - 1 with column sums of their own: a band starts from the
  // exact integer sums of its first window, which sliding would have reached too.
  const auto rows = [&](int first, int end) -> IppStatus {
    WorkBuffer colsum_block(columns * 16 + 16);
    WorkBuffer zero_block(static_cast<int64_t>(w) * 4);
    if (!colsum_block || !zero_block) return ippStsMemAllocErr;
    uint32_t* colsum = colsum_block.as<uint32_t>();
    std::memset(colsum, 0, static_cast<size_t>(columns) * 16 + 16);
    std::memset(zero_block.as(), 0, static_cast<size_t>(w) * 4);
    uint32_t* source_columns = colsum + 4 * (origin.x - x_lo);
    for (int64_t y = int64_t{first} - r; y <= int64_t{first} + r; ++y)
      if (const uint8_t* in = row(y)) column_add(source_columns, in, 4 * w);

    for (int y = first; y < end; ++y) {
      if (y > first) {
        const uint8_t* entering = row(static_cast<int64_t>(y) + r);
        const uint8_t* leaving = row(static_cast<int64_t>(y) - r - 1);
        // Rows repeated at the edges enter and leave as the same row: nothing changes.
        if (entering != leaving) {
          if (leaving == nullptr)
            column_add(source_columns, entering, 4 * w);
          else
            column_update(source_columns, entering != nullptr ? entering : zero_block.as(), leaving,
                          4 * w);
        }
      }
      for (int64_t x = left_from; x < origin.x; ++x)
        std::memcpy(colsum + 4 * (x - x_lo), source_columns, 16);
      for (int64_t x = static_cast<int64_t>(origin.x) + w; x < right_to; ++x)
        std::memcpy(colsum + 4 * (x - x_lo), source_columns + 4 * (w - 1), 16);
      row_kernel(colsum + 4 * (-r - x_lo), dst + static_cast<std::ptrdiff_t>(y) * dst_step,
                 dst_size.width, mask.width, scale);
    }
    if (scale.stream_output) stream_fence();
    return ippStsNoErr;
  };
  // Per output byte: the row sums plus a column update per band row (window-independent).
  return for_row_bands(dst_size.height, 6 * int64_t{dst_size.width}, rows);
}

namespace {
// Out of place, bands of destination rows, each filtered as a region of its own (the column sums
// restart exactly). In place a band would read rows its neighbour has overwritten: one run.
IppStatus banded_filter_box(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                            IppiSize roi, IppiSize mask, IppiPoint anchor, int channels) {
  const FilterKernels& kernels = family_kernels(kFilterKernels);
  if (src == dst)
    return filter_box(src, src_step, dst, dst_step, roi, mask, anchor, channels, kernels);
  return for_region_bands(src, src_step, dst, dst_step, roi, 6 * int64_t{roi.width} * channels,
                          [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                            return filter_box(in, src_step, out, dst_step, band, mask, anchor,
                                              channels, kernels);
                          });
}

IppStatus check_box(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                    IppiSize mask, IppiPoint anchor) {
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (src_step < 1 || dst_step < 1) return ippStsStepErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  if (mask.width < 1 || mask.height < 1) return ippStsMaskSizeErr;
  if (anchor.x < 0 || anchor.y < 0 || anchor.x >= mask.width || anchor.y >= mask.height)
    return ippStsAnchorErr;
  return ippStsNoErr;
}
}  // namespace

}  // namespace qor

extern "C" IppStatus ippiFilterBox_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst,
                                          int dst_step, IppiSize roi, IppiSize mask,
                                          IppiPoint anchor) {
  if (IppStatus s = qor::check_box(src, src_step, dst, dst_step, roi, mask, anchor); s < 0)
    return s;
  return qor::banded_filter_box(src, src_step, dst, dst_step, roi, mask, anchor, 4);
}

extern "C" IppStatus ippiFilterBox_8u_C1R(const uint8_t* src, int src_step, uint8_t* dst,
                                          int dst_step, IppiSize roi, IppiSize mask,
                                          IppiPoint anchor) {
  if (IppStatus s = qor::check_box(src, src_step, dst, dst_step, roi, mask, anchor); s < 0)
    return s;
  return qor::banded_filter_box(src, src_step, dst, dst_step, roi, mask, anchor, 1);
}
