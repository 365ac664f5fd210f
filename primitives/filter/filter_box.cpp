// Box (mean) filters on four and one channels. Column sums of the window's rows are kept per
// source column and updated by the entering and leaving row; a running sum slides along each
// destination row, so the cost per pixel does not depend on the window. Four channels under
// windows of up to 128 rows keep 16-bit sums (SplitSums), a row of which stays in the first-level
// cache; other windows and one channel keep 32-bit sums (WideSums).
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
void box_split_columns(uint16_t* even, uint16_t* odd, const uint8_t* add, const uint8_t* sub,
                       int pixels, const uint8_t* /*next*/) {
  for (int i = 0; i < 2 * pixels; ++i) {
    even[i] = static_cast<uint16_t>(even[i] + add[2 * i] - (sub != nullptr ? sub[2 * i] : 0));
    odd[i] = static_cast<uint16_t>(odd[i] + add[2 * i + 1] - (sub != nullptr ? sub[2 * i + 1] : 0));
  }
}
void box_split_row_8u_c4(const uint16_t* even, const uint16_t* odd, uint8_t* dst, int width,
                         int window_width, const BoxScale& scale) {
  // The window sum before pixel 0 (columns -1 .. w - 2), then one column in and one out per pixel.
  uint32_t sums[4];
  box_split_window_sums(even, odd, -1, window_width, sums);
  for (int c = 0; c < 4; ++c) {
    const uint16_t* lanes = (c % 2 == 0 ? even : odd) + c / 2;
    uint32_t sum = sums[c];
    for (int x = 0; x < width; ++x) {
      sum += static_cast<uint32_t>(lanes[2 * (x + window_width - 1)]) - lanes[2 * (x - 1)];
      dst[4 * x + c] = box_scale_sum(sum, scale);
    }
  }
}
}  // namespace ref

namespace {

// The column sums of a window's rows, one per channel of each column, in one of two layouts.
// Columns are numbered from 0; the drivers add rows to a range of them, copy a column's sums to
// another, and run the row kernel from a first column.

// 32-bit sums in pixel order: any window, one or four channels. A spare zero pixel follows the
// last column.
class WideSums {
 public:
  WideSums(int64_t columns, int channels, IppiSize mask, const FilterKernels& kernels)
      : channels_(channels),
        bytes_((columns + 1) * channels * 4 + 16),
        block_(bytes_),
        add_(kernels.box_column_add),
        update_(kernels.box_column_update),
        row_(static_cast<int64_t>(mask.width) * mask.height > kBoxInt32AreaLimit
                 ? (channels == 4 ? ref::box_row_8u_c4 : ref::box_row_8u_c1)
             : channels == 4 ? kernels.box_row_c4
                             : kernels.box_row_c1) {}
  explicit operator bool() const { return static_cast<bool>(block_); }
  void clear() { std::memset(block_.as(), 0, static_cast<size_t>(bytes_)); }
  // Columns column .. column + pixels - 1 gain row `add` and lose row `sub` (unless null);
  // `next` (or null) is the row the next call adds.
  void add(int64_t column, const uint8_t* add, const uint8_t* sub, int pixels,
           const uint8_t* /*next*/ = nullptr) {
    uint32_t* at = sums(column);
    if (sub == nullptr)
      add_(at, add, pixels * channels_);
    else
      update_(at, add, sub, pixels * channels_);
  }
  void copy_column(int64_t to, int64_t from) {
    std::memcpy(sums(to), sums(from), static_cast<size_t>(channels_) * 4);
  }
  void row(int64_t first, uint8_t* dst, int width, int window_width, const BoxScale& scale) {
    row_(sums(first), dst, width, window_width, scale);
  }

 private:
  uint32_t* sums(int64_t column) const { return block_.as<uint32_t>() + column * channels_; }
  int channels_;
  int64_t bytes_;
  WorkBuffer block_;
  BoxColumnAddKernel* add_;
  BoxColumnUpdateKernel* update_;
  BoxRowKernel* row_;
};

// 16-bit sums of four channels split into two arrays (filter_variants.h), each with a zero pixel
// before the first column.
class SplitSums {
 public:
  SplitSums(int64_t columns, const FilterKernels& kernels)
      : lanes_(((columns + 1) * 2 + 15) & ~int64_t{15}),
        block_(lanes_ * 4),
        columns_(kernels.box_split_columns),
        row_(kernels.box_split_row) {}
  explicit operator bool() const { return static_cast<bool>(block_); }
  void clear() { std::memset(block_.as(), 0, static_cast<size_t>(lanes_) * 4); }
  void add(int64_t column, const uint8_t* add, const uint8_t* sub, int pixels,
           const uint8_t* next = nullptr) {
    columns_(even(column), odd(column), add, sub, pixels, next);
  }
  void copy_column(int64_t to, int64_t from) {
    std::memcpy(even(to), even(from), 4);
    std::memcpy(odd(to), odd(from), 4);
  }
  void row(int64_t first, uint8_t* dst, int width, int window_width, const BoxScale& scale) {
    row_(even(first), odd(first), dst, width, window_width, scale);
  }

 private:
  uint16_t* even(int64_t column) const { return block_.as<uint16_t>() + 2 * (column + 1); }
  uint16_t* odd(int64_t column) const { return block_.as<uint16_t>() + lanes_ + 2 * (column + 1); }
  int64_t lanes_;  // of each array
  WorkBuffer block_;
  BoxSplitColumnKernel* columns_;
  BoxSplitRowKernel* row_;
};

// Four channels, a window of at most kBoxSplitMaxHeight rows and sums below 2^31 take the split
// 16-bit sums; everything else the wide ones.
bool split_sums_fit(int channels, IppiSize mask) {
  return channels == 4 && mask.height <= kBoxSplitMaxHeight &&
         static_cast<int64_t>(mask.width) * mask.height <= kBoxInt32AreaLimit;
}

template <class Sums>
IppStatus filter_box_with(Sums& sums, const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                          IppiSize roi, IppiSize mask, IppiPoint anchor, int channels,
                          const BoxScale& scale, int span_pixels) {
  const bool in_place = src == dst;
  const int span = span_pixels * channels;
  // In place, row y - 1 - anchor.y leaves the window after it has been overwritten: keep the
  // last anchor.y + 1 source rows (whole span, margins included) in a ring.
  const int ring_rows = in_place ? anchor.y + 1 : 0;
  WorkBuffer ring_block(in_place ? static_cast<int64_t>(ring_rows) * span : 1);
  uint8_t* ring = ring_block.as<uint8_t>();
  if (!sums || ring == nullptr) return ippStsMemAllocErr;

  // Source row r of the window frame (r relative to the region), starting at its first column.
  const auto source_row = [&](int64_t r) {
    return src + r * src_step - static_cast<std::ptrdiff_t>(anchor.x) * channels;
  };

  sums.clear();
  for (int i = 0; i < mask.height; ++i)
    sums.add(0, source_row(i - anchor.y), nullptr, span_pixels);

  for (int y = 0; y < roi.height; ++y) {
    if (y > 0) {
      const int64_t leaving = static_cast<int64_t>(y) - 1 - anchor.y;
      const uint8_t* sub =
          in_place && leaving >= 0 ? ring + (leaving % ring_rows) * span : source_row(leaving);
      const int64_t entering = static_cast<int64_t>(y) - anchor.y + mask.height - 1;
      sums.add(0, source_row(entering), sub, span_pixels,
               y + 1 < roi.height ? source_row(entering + 1) : nullptr);
    }
    if (in_place) std::memcpy(ring + (y % ring_rows) * span, source_row(y), span);
    sums.row(0, dst + static_cast<std::ptrdiff_t>(y) * dst_step, roi.width, mask.width, scale);
  }
  if (scale.stream_output) stream_fence();
  return ippStsNoErr;
}

}  // namespace

BoxScale box_scale(IppiSize mask, bool c1_out_of_place) {
  BoxScale scale;
  scale.window_height = mask.height;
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
  if (span_pixels * channels > INT32_MAX / 4) return ippStsMemAllocErr;
  const int span = static_cast<int>(span_pixels);
  if (split_sums_fit(channels, mask)) {
    SplitSums sums(span, kernels);
    return filter_box_with(sums, src, src_step, dst, dst_step, roi, mask, anchor, channels, scale,
                           span);
  }
  WideSums sums(span, channels, mask, kernels);
  return filter_box_with(sums, src, src_step, dst, dst_step, roi, mask, anchor, channels, scale,
                         span);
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
  const int64_t source_column = origin.x - x_lo;
  // Destination rows first .. end - 1 with column sums of their own: a band starts from the
  // exact integer sums of its first window, which sliding would have reached too.
  const auto band = [&](auto& sums, int first, int end) -> IppStatus {
    WorkBuffer zero_block(static_cast<int64_t>(w) * 4);
    if (!sums || !zero_block) return ippStsMemAllocErr;
    sums.clear();
    std::memset(zero_block.as(), 0, static_cast<size_t>(w) * 4);
    for (int64_t y = int64_t{first} - r; y <= int64_t{first} + r; ++y)
      if (const uint8_t* in = row(y)) sums.add(source_column, in, nullptr, w);

    for (int y = first; y < end; ++y) {
      if (y > first) {
        const uint8_t* entering = row(static_cast<int64_t>(y) + r);
        const uint8_t* leaving = row(static_cast<int64_t>(y) - r - 1);
        // Rows repeated at the edges enter and leave as the same row: nothing changes.
        if (entering != leaving)
          sums.add(source_column, entering != nullptr ? entering : zero_block.as(), leaving, w,
                   y + 1 < end ? row(static_cast<int64_t>(y) + r + 1) : nullptr);
      }
      for (int64_t x = left_from; x < origin.x; ++x)
        sums.copy_column(x - x_lo, source_column);
      for (int64_t x = static_cast<int64_t>(origin.x) + w; x < right_to; ++x)
        sums.copy_column(x - x_lo, source_column + w - 1);
      sums.row(-r - x_lo, dst + static_cast<std::ptrdiff_t>(y) * dst_step, dst_size.width,
               mask.width, scale);
    }
    if (scale.stream_output) stream_fence();
    return ippStsNoErr;
  };
  const auto rows = [&](int first, int end) -> IppStatus {
    if (split_sums_fit(4, mask)) {
      SplitSums sums(columns, kernels);
      return band(sums, first, end);
    }
    WideSums sums(columns, 4, mask, kernels);
    return band(sums, first, end);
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
