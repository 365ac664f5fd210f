// The resampler's modes and entry point: nearest neighbour, super-sampling, the separable
// kernels (resize_passes.cpp), and the edge flags' post-pass over the partly covered border.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "primitives/core/pool.h"
#include "primitives/resize/resize.h"
#include "primitives/resize/resize_plan.h"
#include "primitives/resize/resize_variants.h"

namespace qor {
namespace resize {
namespace {

uint8_t round_to_byte(double v) {
  v += 0.5;
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(v);
}

// Source index nearest to the centre of each output: floor(c) clamped to the image.
void nearest_axis(double factor, double shift, int size, int first, int count, int32_t* index) {
  const double inv = 1.0 / factor, off = -shift / factor;
  for (int p = 0; p < count; ++p) {
    const double c = (static_cast<double>(first + p) + 0.5) * inv + off;
    index[p] = static_cast<int32_t>(std::clamp(std::floor(c), 0.0, size - 1.0));
  }
}

IppStatus run_nearest(const uint8_t* src, IppiSize src_size, int src_step, uint8_t* dst,
                      int dst_step, Region out, double x_factor, double y_factor, double x_shift,
                      double y_shift, uint8_t* buffer, std::int64_t budget) {
  // One band when the destination overlaps the source: raster order then decides what rows read.
  const bool overlap = rows_overlap(src, src_size.height, src_step, dst, out.y1, dst_step);
  const int width = out.x1 - out.x0, height = out.y1 - out.y0;
  if (15 + 4.0 * width + 4.0 * height > static_cast<double>(budget)) return ippStsMemAllocErr;
  WorkArea area(buffer);
  int32_t* x_index = area.take<int32_t>(width);
  int32_t* y_index = area.take<int32_t>(height);
  nearest_axis(x_factor, x_shift, src_size.width, out.x0, width, x_index);
  nearest_axis(y_factor, y_shift, src_size.height, out.y0, height, y_index);
  return run_bands(height, overlap ? 1 : band_count(height, 4 * std::int64_t{width}),
                   [&](int, int first, int end) {
                     for (int r = first; r < end; ++r) {
                       const uint8_t* in = src + static_cast<std::ptrdiff_t>(y_index[r]) * src_step;
                       uint8_t* row = dst + static_cast<std::ptrdiff_t>(out.y0 + r) * dst_step +
                                      static_cast<std::ptrdiff_t>(out.x0) * 4;
                       for (int i = 0; i < width; ++i)
                         std::memcpy(row + std::ptrdiff_t{4} * i,
                                     in + std::ptrdiff_t{4} * x_index[i], 4);
                     }
                   });
}

// Length of [a, b] inside source pixel k of an image of n pixels: pixel k covers
// [k - 0.5, k + 0.5], and the edge pixels also everything beyond the image on their side.
double coverage(double a, double b, double k, double n) {
  const double lo = k == 0 ? a : std::max(a, k - 0.5);
  const double hi = k == n - 1 ? b : std::min(b, k + 0.5);
  return std::max(0.0, hi - lo);
}

// The source pixels [first, last] (clamped to the image) that [a, b] touches.
void covered(double a, double b, double n, int* first, int* last) {
  *first = static_cast<int>(std::clamp(std::floor(a + 0.5), 0.0, n - 1));
  *last = static_cast<int>(std::clamp(std::ceil(b - 0.5), 0.0, n - 1));
}

// Super-sampling (factors <= 1): output pixel X covers [X / f + off, (X + 1) / f + off] of the
// source, and every source pixel counts by the length it has inside. One row of doubles over the
// band of columns the written pixels touch holds the mean of the covered rows; the mean over the
// area is rounded half up.
IppStatus run_super(const uint8_t* src, IppiSize src_size, int src_step, uint8_t* dst, int dst_step,
                    Region out, double x_factor, double y_factor, double x_shift, double y_shift,
                    uint8_t* buffer, std::int64_t budget) {
  // One band when the destination overlaps the source: raster order then decides what rows read.
  const bool overlap = rows_overlap(src, src_size.height, src_step, dst, out.y1, dst_step);
  const double x_inv = 1.0 / x_factor, x_off = -x_shift / x_factor;
  const double y_inv = 1.0 / y_factor, y_off = -y_shift / y_factor;
  const double width = src_size.width, height = src_size.height;
  int lo = 0, hi = 0, unused = 0;
  covered(out.x0 * x_inv + x_off, out.x0 * x_inv + x_off, width, &lo, &unused);
  covered(out.x1 * x_inv + x_off, out.x1 * x_inv + x_off, width, &unused, &hi);
  const int band = hi - lo + 1;
  if (15 + 32.0 * band > static_cast<double>(budget)) return ippStsMemAllocErr;
  WorkArea area(buffer);
  double* const first_sums = area.take<double>(std::int64_t{4} * band);
  // Bands of output rows, each with a row of sums of its own; rows share nothing else.
  int bands = overlap ? 1 : band_count(out.y1 - out.y0, 16 * std::int64_t{band});
  const BandScratch scratch(&bands, 32 * std::int64_t{band});
  return run_bands(out.y1 - out.y0, bands, [&](int band_index, int begin, int stop) {
    double* sums = band_index == 0
                       ? first_sums
                       : reinterpret_cast<double*>(scratch.for_band(band_index, nullptr));
    for (int y = out.y0 + begin; y < out.y0 + stop; ++y) {
      const double ya = y * y_inv + y_off, yb = (y + 1) * y_inv + y_off;
      std::fill(sums, sums + 4 * band, 0.0);
      int first = 0, last = 0;
      covered(ya, yb, height, &first, &last);
      double y_total = 0;
      for (int k = first; k <= last; ++k) {
        const double w = coverage(ya, yb, k, height);
        if (w <= 0) continue;
        y_total += w;
        const uint8_t* in =
            src + static_cast<std::ptrdiff_t>(k) * src_step + static_cast<std::ptrdiff_t>(lo) * 4;
        for (int v = 0; v < 4 * band; ++v)
          sums[v] += w * in[v];
      }
      if (y_total > 0)
        for (int v = 0; v < 4 * band; ++v)
          sums[v] /= y_total;
      uint8_t* row = dst + static_cast<std::ptrdiff_t>(y) * dst_step;
      for (int x = out.x0; x < out.x1; ++x) {
        const double xa = x * x_inv + x_off, xb = (x + 1) * x_inv + x_off;
        covered(xa, xb, width, &first, &last);
        double pixel[4] = {0, 0, 0, 0};
        double x_total = 0;
        for (int k = first; k <= last; ++k) {
          const double w = coverage(xa, xb, k, width);
          if (w <= 0) continue;
          x_total += w;
          for (int ch = 0; ch < 4; ++ch)
            pixel[ch] += w * sums[4 * (k - lo) + ch];
        }
        for (int ch = 0; ch < 4; ++ch)
          row[std::ptrdiff_t{4} * x + ch] = round_to_byte(x_total > 0 ? pixel[ch] / x_total : 0);
      }
    }
  });
}

// Post-pass of the edge flags over the rows and columns next to the written rectangle that the
// mapped source covers in part (coverage a in (0, 1), corners the product of both). Each such
// pixel takes the value of its written neighbour: EdgeSmooth blends it over the old bytes by a,
// EdgeCoverage writes the neighbour's colour with its alpha scaled by a.
void edge_pass(uint8_t* dst, int dst_step, Region out, double dx0, double dx1, double dy0,
               double dy1, bool smooth) {
  const double left = out.x0 - dx0, right = dx1 - out.x1;
  const double top = out.y0 - dy0, bottom = dy1 - out.y1;
  auto pixel = [&](int x, int y) {
    return dst + static_cast<std::ptrdiff_t>(y) * dst_step + static_cast<std::ptrdiff_t>(x) * 4;
  };
  auto blend = [&](int x, int y, int from_x, int from_y, double a) {
    uint8_t* target = pixel(x, y);
    const uint8_t* source = pixel(from_x, from_y);
    if (smooth) {
      for (int ch = 0; ch < 4; ++ch)
        target[ch] = round_to_byte(target[ch] * (1 - a) + source[ch] * a);
    } else {
      std::memcpy(target, source, 3);
      target[3] = round_to_byte(source[3] * a);
    }
  };
  constexpr double kEps = 1e-10;
  const bool has_left = left > kEps, has_right = right > kEps;
  const bool has_top = top > kEps, has_bottom = bottom > kEps;
  for (int y = out.y0; y < out.y1; ++y) {
    if (has_left) blend(out.x0 - 1, y, out.x0, y, left);
    if (has_right) blend(out.x1, y, out.x1 - 1, y, right);
  }
  for (int x = out.x0; x < out.x1; ++x) {
    if (has_top) blend(x, out.y0 - 1, x, out.y0, top);
    if (has_bottom) blend(x, out.y1, x, out.y1 - 1, bottom);
  }
  if (has_left && has_top) blend(out.x0 - 1, out.y0 - 1, out.x0, out.y0, left * top);
  if (has_right && has_top) blend(out.x1, out.y0 - 1, out.x1 - 1, out.y0, right * top);
  if (has_left && has_bottom) blend(out.x0 - 1, out.y1, out.x0, out.y1 - 1, left * bottom);
  if (has_right && has_bottom) blend(out.x1, out.y1, out.x1 - 1, out.y1 - 1, right * bottom);
}

}  // namespace
}  // namespace resize

IppStatus resize_scale_shift_8u_c4(const ResizeKernels& kernels, const uint8_t* src,
                                   IppiSize src_size, int src_step, IppiRect src_roi, uint8_t* dst,
                                   int dst_step, IppiRect dst_roi, double x_factor, double y_factor,
                                   double x_shift, double y_shift, uint32_t interpolation,
                                   uint8_t* buffer) {
  if (src == nullptr || dst == nullptr || buffer == nullptr) return ippStsNullPtrErr;
  if (src_size.width < 1 || src_size.height < 1 || !resize::rect_valid(src_roi) ||
      !resize::rect_valid(dst_roi))
    return ippStsSizeErr;
  if (!resize::factors_valid(x_factor, y_factor)) return ippStsResizeFactorErr;
  if (!interpolation_code_valid(interpolation)) return ippStsInterpolationErr;
  uint32_t mode = interpolation & resize::kModeMask;
  if (mode == ippInterpSuper && (x_factor > 1 || y_factor > 1)) return ippStsResizeFactorErr;

  // Small images cannot feed the wide kernels.
  if (src_size.width < 6 || src_size.height < 6) {
    if ((src_size.width < 4 || src_size.height < 4) &&
        (resize::is_cubic(mode) || mode == ippInterpLanczos))
      mode = ippInterpLinear;
    else if (mode == ippInterpLanczos)
      mode = ippInterpCubic;
  }

  if (src_roi.x >= src_size.width || src_roi.y >= src_size.height) return ippStsWrongIntersectROI;
  const std::int64_t roi_width = std::min<std::int64_t>(src_roi.width, src_size.width - src_roi.x);
  const std::int64_t roi_height =
      std::min<std::int64_t>(src_roi.height, src_size.height - src_roi.y);

  // The part of the destination rectangle the mapped source covers.
  const double mx0 = src_roi.x * x_factor + x_shift;
  const double mx1 = static_cast<double>(src_roi.x + roi_width) * x_factor + x_shift;
  const double my0 = src_roi.y * y_factor + y_shift;
  const double my1 = static_cast<double>(src_roi.y + roi_height) * y_factor + y_shift;
  if (std::isnan(mx0) || std::isnan(mx1) || std::isnan(my0) || std::isnan(my1))
    return ippStsNoOperation;
  const double dx0 = std::max(mx0, static_cast<double>(dst_roi.x));
  const double dx1 = std::min(mx1, static_cast<double>(dst_roi.x) + dst_roi.width);
  const double dy0 = std::max(my0, static_cast<double>(dst_roi.y));
  const double dy1 = std::min(my1, static_cast<double>(dst_roi.y) + dst_roi.height);
  const bool edge = (interpolation & resize::kAnyEdgeFlag) != 0;
  resize::Region out;
  if (edge) {
    out = {resize::to_pixel(std::ceil(dx0 - 1e-10)), resize::to_pixel(std::ceil(dy0 - 1e-10)),
           resize::to_pixel(std::floor(dx1 + 1e-10)), resize::to_pixel(std::floor(dy1 + 1e-10))};
  } else {
    out = {resize::to_pixel(std::trunc(dx0 + 0.4999999999)),
           resize::to_pixel(std::trunc(dy0 + 0.4999999999)),
           resize::to_pixel(std::trunc(dx1 + 0.5000000001)),
           resize::to_pixel(std::trunc(dy1 + 0.5000000001))};
  }
  if (out.x0 >= out.x1 || out.y0 >= out.y1) return ippStsNoOperation;

  // The buffer is only known to hold what the size query gives for these rectangles; a plan
  // that would not fit in it is refused rather than written past its end.
  IppStatus query_status = ippStsNoErr;
  const std::int64_t budget =
      resize::buffer_bytes(src_roi, dst_roi, 4, interpolation, &query_status);
  if (budget >= resize::kMaxBufferBytes) return ippStsSizeErr;

  const bool antialias = (interpolation & ippInterpAntialias) != 0;
  IppStatus status;
  if (mode == ippInterpNearest)
    status = resize::run_nearest(src, src_size, src_step, dst, dst_step, out, x_factor, y_factor,
                                 x_shift, y_shift, buffer, budget);
  else if (mode == ippInterpSuper)
    status = resize::run_super(src, src_size, src_step, dst, dst_step, out, x_factor, y_factor,
                               x_shift, y_shift, buffer, budget);
  else
    status = resize::run_separable(kernels, mode, antialias, src, src_size, src_step, dst, dst_step,
                                   out, x_factor, y_factor, x_shift, y_shift, buffer, budget);
  if (status < 0) return status;
  if (edge)
    resize::edge_pass(dst, dst_step, out, dx0, dx1, dy0, dy1,
                      (interpolation & ippInterpEdgeSmooth) != 0);
  if (antialias && (mode == ippInterpNearest || mode == ippInterpSuper))
    return ippStsNoAntialiasing;
  return status;
}

}  // namespace qor

extern "C" IppStatus ippiResizeScaleShift_8u_C4R(const uint8_t* src, IppiSize src_size,
                                                 int src_step, IppiRect src_roi, uint8_t* dst,
                                                 int dst_step, IppiRect dst_roi, double x_factor,
                                                 double y_factor, double x_shift, double y_shift,
                                                 uint32_t interpolation, uint8_t* buffer) {
  return qor::resize_scale_shift_8u_c4(qor::family_kernels(qor::kResizeKernels), src, src_size,
                                       src_step, src_roi, dst, dst_step, dst_roi, x_factor,
                                       y_factor, x_shift, y_shift, interpolation, buffer);
}
