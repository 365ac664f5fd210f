// Square median (any odd window; dedicated 3 x 3 and 5 x 5 routines, a sliding histogram for
// the rest) and the raster-order horizontal, vertical and cross medians.
#include <algorithm>
#include <cstring>

#include "primitives/border/border.h"
#include "primitives/core/memory.h"
#include "primitives/core/pool.h"
#include "primitives/filter/filter.h"
#include "primitives/filter/filter_variants.h"
#include "primitives/filter/replicated_rows.h"
#include "primitives/filter/work_buffer.h"

namespace qor {
namespace {

inline const uint8_t* row_at(const uint8_t* base, int step, int y) {
  return base + static_cast<std::ptrdiff_t>(y) * step;
}
inline uint8_t* row_at(uint8_t* base, int step, int y) {
  return base + static_cast<std::ptrdiff_t>(y) * step;
}

template <int kSide>
void median_square(const uint8_t* const* rows, uint8_t* out, int width) {
  constexpr int kRadius = kSide / 2;
  uint8_t values[kSide * kSide];
  for (int i = 0; i < 4 * width; ++i) {
    int n = 0;
    for (int k = 0; k < kSide; ++k)
      for (int dx = -kRadius; dx <= kRadius; ++dx)
        values[n++] = rows[k][i + 4 * dx];
    out[i] = small_median(values, n);
  }
}

}  // namespace

namespace ref {
void median3x3_8u_c4(const uint8_t* const* rows, uint8_t* out, int width) {
  median_square<3>(rows, out, width);
}
void median5x5_8u_c4(const uint8_t* const* rows, uint8_t* out, int width) {
  median_square<5>(rows, out, width);
}

// Vertical median in raster order: rows above the current one are read from the destination's
// memory when it is the source's, so in place they hold filtered values.
void median_vert_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                       int radius) {
  uint8_t values[5];
  const int n = 2 * radius + 1;
  for (int y = 0; y < roi.height; ++y) {
    uint8_t* out = row_at(dst, dst_step, y);
    for (int i = 0; i < 4 * roi.width; ++i) {
      for (int k = 0; k < n; ++k)
        values[k] = row_at(src, src_step, y + k - radius)[i];
      out[i] = small_median(values, n);
    }
  }
}
}  // namespace ref

// Horizontal median in raster order. In place each value depends on the one just written to its
// left (four bytes back), a serial chain that leaves nothing to vectorise.
void median_horiz_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                        int radius) {
  uint8_t values[5];
  const int n = 2 * radius + 1;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = row_at(src, src_step, y);
    uint8_t* out = row_at(dst, dst_step, y);
    for (int i = 0; i < 4 * roi.width; ++i) {
      for (int k = 0; k < n; ++k)
        values[k] = in[i + 4 * (k - radius)];
      out[i] = small_median(values, n);
    }
  }
}

// Cross median of blue, green and red in raster order; alpha of the destination is never
// written. In place the left and upper arms hold filtered values, so the chain is serial.
void median_cross_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                         int radius) {
  uint8_t values[9];
  const int n = 4 * radius + 1;
  for (int y = 0; y < roi.height; ++y) {
    uint8_t* out = row_at(dst, dst_step, y);
    for (int x = 0; x < roi.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int i = 4 * x + c;
        int k = 0;
        values[k++] = row_at(src, src_step, y)[i];
        for (int d = 1; d <= radius; ++d) {
          values[k++] = row_at(src, src_step, y)[i - 4 * d];
          values[k++] = row_at(src, src_step, y)[i + 4 * d];
          values[k++] = row_at(src, src_step, y - d)[i];
          values[k++] = row_at(src, src_step, y + d)[i];
        }
        out[i] = small_median(values, n);
      }
    }
  }
}

// Sliding histograms, one per channel, with the running median kept incrementally: `below`
// counts the window's values under `median`, which is the smallest value whose cumulative count
// reaches area / 2 + 1.
IppStatus median_histogram_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                 IppiSize roi, IppiSize mask) {
  WorkBuffer histogram_block(4 * 256 * 4);
  if (!histogram_block) return ippStsMemAllocErr;
  int32_t* histograms = histogram_block.as<int32_t>();
  const int rx = mask.width / 2;
  const int ry = mask.height / 2;
  const int64_t target = static_cast<int64_t>(mask.width) * mask.height / 2 + 1;
  for (int y = 0; y < roi.height; ++y) {
    uint8_t* out = row_at(dst, dst_step, y);
    for (int c = 0; c < 4; ++c) {
      int32_t* histogram = histograms + 256 * c;
      std::fill(histogram, histogram + 256, 0);
      const auto column = [&](int x, int delta) {
        for (int dy = -ry; dy <= ry; ++dy)
          histogram[row_at(src, src_step, y + dy)[4 * x + c]] += delta;
      };
      for (int x = -rx; x <= rx; ++x)
        column(x, 1);
      int median = 0;
      int64_t below = 0;
      for (int x = 0; x < roi.width; ++x) {
        if (x > 0) {
          for (int dy = -ry; dy <= ry; ++dy) {
            const uint8_t* in = row_at(src, src_step, y + dy) + c;
            const uint8_t leaving = in[4 * (x - 1 - rx)];
            const uint8_t entering = in[4 * (x + rx)];
            --histogram[leaving];
            ++histogram[entering];
            below += (entering < median) - (leaving < median);
          }
        }
        while (below + histogram[median] < target)
          below += histogram[median++];
        while (below >= target)
          below -= histogram[--median];
        out[4 * x + c] = static_cast<uint8_t>(median);
      }
    }
  }
  return ippStsNoErr;
}

namespace {
IppStatus filter_median_rows(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                             IppiSize roi, IppiSize mask, const FilterKernels& kernels) {
  const int w = mask.width, h = mask.height;
  if (w == 1 && h == 1) return ippiCopy_8u_C4R(src, src_step, dst, dst_step, roi);
  if (h == 1 && (w == 3 || w == 5)) {
    median_horiz_8u_c4(src, src_step, dst, dst_step, roi, w / 2);
    return ippStsNoErr;
  }
  if (w == 1 && (h == 3 || h == 5)) {
    kernels.median_vert(src, src_step, dst, dst_step, roi, h / 2);
    return ippStsNoErr;
  }
  if ((w == 3 && h == 3) || (w == 5 && h == 5)) {
    MedianKernel* kernel = w == 3 ? kernels.median3x3 : kernels.median5x5;
    const int radius = w / 2;
    const uint8_t* rows[5];
    for (int y = 0; y < roi.height; ++y) {
      for (int k = 0; k < w; ++k)
        rows[k] = row_at(src, src_step, y + k - radius);
      kernel(rows, row_at(dst, dst_step, y), roi.width);
    }
    return ippStsNoErr;
  }
  return median_histogram_8u_c4(src, src_step, dst, dst_step, roi, mask);
}
}  // namespace

// Out of place, each destination row depends on source rows alone: bands of rows.
IppStatus filter_median(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                        IppiSize mask, const FilterKernels& kernels) {
  const int64_t cost = std::min<int64_t>(int64_t{mask.width} * mask.height, 64) * 4;
  return for_region_bands(src, src_step, dst, dst_step, roi, cost * roi.width,
                          [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                            return filter_median_rows(in, src_step, out, dst_step, band, mask,
                                                      kernels);
                          });
}

IppStatus median_replicated(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst,
                            int dst_step, IppiSize dst_size, int r) {
  if (r != 1 && r != 2) return ippStsMaskSizeErr;
  const FilterKernels& kernels = family_kernels(kFilterKernels);
  MedianKernel* kernel = r == 1 ? kernels.median3x3 : kernels.median5x5;
  // Bands of destination rows, each with its own ring of copies.
  return for_row_bands(dst_size.height, (r == 1 ? 40 : 120) * int64_t{dst_size.width},
                       [&](int first, int end) -> IppStatus {
                         // Each row is read by 2r + 1 windows: the ring keeps compact copies in
                         // the cache.
                         ReplicatedRows rows(src, src_step, src_size, r);
                         if (!rows) return ippStsMemAllocErr;
                         const uint8_t* window[5];
                         for (int y = first; y < end; ++y) {
                           for (int k = 0; k <= 2 * r; ++k)
                             window[k] = rows.row(static_cast<int64_t>(y) + k - r);
                           kernel(window, row_at(dst, dst_step, y), dst_size.width);
                         }
                         return ippStsNoErr;
                       });
}

}  // namespace qor

extern "C" IppStatus ippiFilterMedian_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst,
                                             int dst_step, IppiSize roi, IppiSize mask,
                                             IppiPoint anchor) {
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  if (src_step < 1 || dst_step < 1) return ippStsStepErr;
  if (mask.width < 1 || mask.height < 1 || mask.width % 2 == 0 || mask.height % 2 == 0)
    return ippStsMaskSizeErr;
  if (anchor.x < 0 || anchor.y < 0 || anchor.x >= mask.width || anchor.y >= mask.height)
    return ippStsAnchorErr;
  // Re-centre: the kernels take the pixel under the window's centre.
  const uint8_t* centred = src +
                           static_cast<std::ptrdiff_t>(mask.height / 2 - anchor.y) * src_step +
                           static_cast<std::ptrdiff_t>(mask.width / 2 - anchor.x) * 4;
  const qor::FilterKernels& kernels = qor::family_kernels(qor::kFilterKernels);
  if (src != dst) return qor::filter_median(centred, src_step, dst, dst_step, roi, mask, kernels);

  // In place: filter from a copy of the region and its margins, so the result equals the
  // out-of-place one whatever the window.
  const int rx = mask.width / 2, ry = mask.height / 2;
  const int64_t copy_width = static_cast<int64_t>(roi.width) + 2 * rx;
  const int64_t copy_height = static_cast<int64_t>(roi.height) + 2 * ry;
  if (copy_width > INT32_MAX / 4 || copy_height > INT32_MAX) return ippStsMemAllocErr;
  qor::AlignedImage copy =
      qor::AlignedImage::c4(static_cast<int>(copy_width), static_cast<int>(copy_height));
  if (!copy) return ippStsMemAllocErr;
  for (int y = 0; y < copy.height(); ++y)
    std::memcpy(copy.at(0, y), centred + static_cast<std::ptrdiff_t>(y - ry) * src_step - 4 * rx,
                static_cast<size_t>(copy_width) * 4);
  return qor::filter_median(copy.at(rx, ry), copy.step(), dst, dst_step, roi, mask, kernels);
}

extern "C" IppStatus ippiFilterMedianHoriz_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst,
                                                  int dst_step, IppiSize roi, int mask) {
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  if (src_step < 1 || dst_step < 1) return ippStsStepErr;
  if (mask != ippMskSize3x1 && mask != ippMskSize5x1) return ippStsMaskSizeErr;
  // Each row reads its own row alone (in place too): bands of rows.
  return qor::for_region_bands(src, src_step, dst, dst_step, roi, 16 * int64_t{roi.width},
                               [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                                 qor::median_horiz_8u_c4(in, src_step, out, dst_step, band,
                                                         mask == ippMskSize3x1 ? 1 : 2);
                               });
}

extern "C" IppStatus ippiFilterMedianVert_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst,
                                                 int dst_step, IppiSize roi, int mask) {
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  if (src_step < 1 || dst_step < 1) return ippStsStepErr;
  if (mask != ippMskSize1x3 && mask != ippMskSize1x5) return ippStsMaskSizeErr;
  qor::VerticalMedianKernel* kernel = qor::family_kernels(qor::kFilterKernels).median_vert;
  const int radius = mask == ippMskSize1x3 ? 1 : 2;
  if (src != dst)
    return qor::for_region_bands(src, src_step, dst, dst_step, roi, 8 * int64_t{roi.width},
                                 [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                                   kernel(in, src_step, out, dst_step, band, radius);
                                 });
  // In place each row reads filtered rows above it (raster order), but a column reads only its
  // own column: bands of whole pixel columns.
  const int strips = qor::band_count(roi.width, 8 * int64_t{roi.height});
  return qor::run_bands(roi.width, strips, [&](int, int first, int end) {
    kernel(src + std::ptrdiff_t{first} * 4, src_step, dst + std::ptrdiff_t{first} * 4, dst_step,
           IppiSize{end - first, roi.height}, radius);
  });
}

extern "C" IppStatus ippiFilterMedianCross_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst,
                                                   int dst_step, IppiSize roi, int mask) {
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  if (src_step < 1 || dst_step < 1) return ippStsStepErr;
  if (mask != ippMskSize3x3 && mask != ippMskSize5x5) return ippStsMaskSizeErr;
  const int radius = mask == ippMskSize3x3 ? 1 : 2;
  // In place the left and upper arms read filtered values: the raster order allows no split, one
  // run. Out of place, bands of rows.
  if (src == dst) {
    qor::median_cross_8u_ac4(src, src_step, dst, dst_step, roi, radius);
    return ippStsNoErr;
  }
  return qor::for_region_bands(src, src_step, dst, dst_step, roi, 24 * int64_t{roi.width},
                               [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                                 qor::median_cross_8u_ac4(in, src_step, out, dst_step, band,
                                                          radius);
                               });
}
