// Resize primitives: the destination-rectangle and work-buffer queries, the plans (tap indices
// and single-precision weights computed once per call in double), the reference passes and the
// resampler's entry point. Destination pixel X is taken at its centre X + 0.5 and maps to the
// source position c = (X + 0.5) / factor - shift / factor; source samples sit at integer positions.
#include "primitives/resize/resize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numbers>

#include "primitives/core/pool.h"
#include "primitives/resize/resize_variants.h"

namespace qor {
namespace {

constexpr uint32_t kModeMask = 0x1FFFFFFFu;
constexpr uint32_t kAnyEdgeFlag = ippInterpEdgeSmooth | ippInterpEdgeCoverage;
constexpr std::int64_t kMaxBufferBytes = std::int64_t{1} << 31;

bool is_cubic(uint32_t mode) {
  return mode >= ippInterpCubic && mode <= ippInterpCubic4;
}

// Support radius of the kernel at unit scale.
int radius_base(uint32_t mode) {
  if (is_cubic(mode)) return 2;
  if (mode == ippInterpLanczos) return 3;
  return 1;
}

std::int64_t a16(std::int64_t n) {
  return (n + 15) & ~std::int64_t{15};
}

// Conversion of a coordinate to a pixel index that is already trunc/floor/ceil'ed: negative and
// NaN values become 0 and values past the int range stop at its top, so no conversion overflows.
int to_pixel(double integral) {
  if (!(integral > 0)) return 0;
  if (integral >= 2147483647.0) return std::numeric_limits<int>::max();
  return static_cast<int>(integral);
}

bool factors_valid(double x_factor, double y_factor) {
  return x_factor > 0 && y_factor > 0 && std::isfinite(x_factor) && std::isfinite(y_factor);
}

bool rect_valid(IppiRect r) {
  return r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0;
}

// The query's size in 64 bits (status ippStsNoErr or ippStsNoAntialiasing); callers apply the
// 2^31 limit.
std::int64_t buffer_bytes(IppiRect src, IppiRect dst, int channels, uint32_t interpolation,
                          IppStatus* status) {
  const uint32_t mode = interpolation & kModeMask;
  const bool antialias = (interpolation & ippInterpAntialias) != 0;
  const std::int64_t sw = src.width, sh = src.height, dw = dst.width, dh = dst.height;
  *status = ippStsNoErr;
  if (mode == ippInterpNearest || mode == ippInterpSuper) {
    if (antialias) *status = ippStsNoAntialiasing;
    if (mode == ippInterpNearest) return 16 + 4 * (a16(dw) + a16(dh));
    return 16 + 8 * channels * a16(sw);
  }
  // Linear, cubic and Lanczos: index and weight tables (8 bytes a slot), the intermediate and
  // the accumulator. Without antialiasing the kernels keep their unit radius.
  const double r0 = radius_base(mode);
  const double x_ratio = static_cast<double>(sw) / static_cast<double>(dw);
  const double y_ratio = static_cast<double>(sh) / static_cast<double>(dh);
  const double rx = antialias && x_ratio >= 1 ? r0 * x_ratio : r0;
  const double ry = antialias && y_ratio >= 1 ? r0 * y_ratio : r0;
  // The slot tables hold about 2 r0 sw + 4 dw slots (below 2^36), but dw x sh x channels may
  // pass 2^63: that term is rounded in double, where it is exact below 2^53 and larger values
  // only need to count as too large.
  const std::int64_t x_slots = 2 * static_cast<std::int64_t>(std::ceil(rx)) + 2;
  const std::int64_t y_slots = 2 * static_cast<std::int64_t>(std::ceil(ry)) + 2;
  const double samples = static_cast<double>(dw) * static_cast<double>(sh) * channels;
  const double total = 16.0 + 8.0 * static_cast<double>(a16(x_slots * dw)) +
                       8.0 * static_cast<double>(a16(y_slots * dh)) +
                       8.0 * (std::floor((samples + 15) / 16) * 16) +
                       4.0 * static_cast<double>(a16(dw * channels));
  return total >= static_cast<double>(kMaxBufferBytes) ? kMaxBufferBytes
                                                       : static_cast<std::int64_t>(total);
}

// ---- Plans ----

double sinc(double t) {
  if (t == 0) return 1.0;
  const double x = std::numbers::pi * t;
  return std::sin(x) / x;
}

// The kernel of a mode at distance d (in source pixels at unit scale).
double kernel(uint32_t mode, double d) {
  switch (mode) {
    case ippInterpCubic:
      if (d < 1) return 1 + d * (0.5 * d * d - d - 0.5);
      if (d < 2) return 1 + d * (-d * d / 6 + d - 11.0 / 6);
      return 0;
    case ippInterpCubic2:  // Catmull-Rom
      if (d < 1) return (1.5 * d - 2.5) * d * d + 1;
      if (d < 2) return ((-0.5 * d + 2.5) * d - 4) * d + 2;
      return 0;
    case ippInterpCubic3:  // Mitchell-Netravali, B = C = 1/3
      if (d < 1) return ((7 * d - 12) * d * d + 16.0 / 3) / 6;
      if (d < 2) return (((-7.0 / 3 * d + 12) * d - 20) * d + 32.0 / 3) / 6;
      return 0;
    case ippInterpCubic4:  // cubic B-spline
      if (d < 1) return ((3 * d - 6) * d * d + 4) / 6;
      if (d < 2) return (2 - d) * (2 - d) * (2 - d) / 6;
      return 0;
    case ippInterpLanczos:
      return d < 3 ? sinc(d) * sinc(d / 3) : 0;
    default:  // linear: a tent of half-width 1
      return d < 1 ? 1 - d : 0;
  }
}

// Radius of the taps along one axis: widened by 1/factor when reducing with antialiasing.
double axis_radius(uint32_t mode, bool widen, double factor) {
  const double inv = 1.0 / factor;
  const double r0 = radius_base(mode);
  return widen && inv >= 1 ? r0 * inv : r0;
}

// Tap slots per output column or row: 2 ceil(r) + 1 (as a double; callers bound it first).
double axis_taps(uint32_t mode, bool widen, double factor) {
  return 2 * std::ceil(axis_radius(mode, widen, factor)) + 1;
}

// The taps of the output at centre c: first source position k0 (c - r rounded away from zero)
// and how many of the slots it uses. At most 2 ceil(r) + 1 taps reach inside the radius; a
// further one only ever lies beyond it (weight 0), so the count stops at the slots.
struct TapSpan {
  double first;
  int used;
};
TapSpan tap_span(double c, double r, int taps) {
  const double low = c - r;
  const double k0 = low > 0 ? std::ceil(low) : std::floor(low);
  const double k1 = std::trunc(c + r);
  const double used = std::min(std::max(k1 - k0 + 1, 1.0), static_cast<double>(taps));
  return {k0, static_cast<int>(used)};
}

// Centre of output position p in source coordinates.
double centre(int p, double factor, double shift) {
  return (static_cast<double>(p) + 0.5) * (1.0 / factor) + -shift / factor;
}

// The weights of one axis: for output position p, its taps k0, k0 + 1, ... (at most `taps` of
// them) with the stored weight single(double(single(w)) / sum), sum being the double sum of the
// unrounded weights w.
class AxisWeights {
 public:
  AxisWeights(uint32_t mode, bool widen, double factor, double shift, int taps)
      : mode_(mode), factor_(factor), shift_(shift), taps_(taps) {
    const double inv = 1.0 / factor;
    r_ = axis_radius(mode, widen, factor);
    s_ = widen && inv >= 1 ? 1.0 / inv : 1.0;
  }

  // Calls visit(k, stored weight) for the taps of position p in order; returns their first k.
  template <typename Visit>
  double visit(int p, Visit&& visit) const {
    const double c = centre(p, factor_, shift_);
    const TapSpan span = tap_span(c, r_, taps_);
    double sum = 0;
    for (int j = 0; j < span.used; ++j)
      sum += raw(c, span.first + j);
    if (sum == 0) sum = 1;  // no tap inside the support: the weights stay 0
    for (int j = 0; j < span.used; ++j) {
      const double k = span.first + j;
      const float single = static_cast<float>(raw(c, k));
      visit(k, static_cast<float>(static_cast<double>(single) / sum));
    }
    return span.first;
  }

 private:
  double raw(double c, double k) const { return kernel(mode_, std::fabs(c - k) * s_) * s_; }

  uint32_t mode_;
  double factor_, shift_;
  int taps_;
  double r_ = 0, s_ = 1;
};

// Slots a plan needs along an axis: the widest run from a position's first to its last tap of
// non-zero weight (at least 1). Taps of weight 0 before or after that run add exactly nothing
// (0 x sample is +0), so the plans leave them out: a reduction by 2 reads 3 taps, not 5.
int trimmed_taps(const AxisWeights& weights, int first, int count) {
  int widest = 1;
  for (int p = first; p < first + count; ++p) {
    int j = 0, first_nonzero = -1, last_nonzero = -1;
    weights.visit(p, [&](double, float w) {
      if (w != 0) {
        if (first_nonzero < 0) first_nonzero = j;
        last_nonzero = j;
      }
      ++j;
    });
    if (first_nonzero >= 0) widest = std::max(widest, last_nonzero - first_nonzero + 1);
  }
  return widest;
}

// Fills `taps` slots (from trimmed_taps) for each of `count` positions first, first + 1, ...:
// the run of taps from the position's first non-zero weight, source index clamped to
// 0..size-1, weight as stored (Weight float, or double holding that single value). Slots past
// the position's last tap carry on the run with weight 0, so every position reads `taps`
// consecutive source positions clamped to the image.
template <typename Weight>
void build_axis(const AxisWeights& weights, int size, int first, int count, int taps,
                int32_t* index, Weight* weight) {
  const double last = size - 1;
  for (int p = 0; p < count; ++p) {
    int32_t* slot_index = index + static_cast<std::ptrdiff_t>(p) * taps;
    Weight* slot_weight = weight + static_cast<std::ptrdiff_t>(p) * taps;
    int slot = 0;
    double run_start = 0;
    const double first_tap = weights.visit(first + p, [&](double k, float w) {
      if (slot == 0 && w == 0) return;  // leading zeros
      if (slot == 0) run_start = k;
      if (slot < taps) {
        slot_index[slot] = static_cast<int32_t>(std::clamp(k, 0.0, last));
        slot_weight[slot] = w;
      }
      ++slot;  // only zeros lie past `taps` slots of the run
    });
    if (slot == 0) run_start = first_tap;
    for (; slot < taps; ++slot) {
      slot_index[slot] = static_cast<int32_t>(std::clamp(run_start + slot, 0.0, last));
      slot_weight[slot] = 0;
    }
  }
}

// Carves pieces out of the caller's work buffer, which has any alignment: the first piece starts
// on 16 bytes (the query's 16 spare bytes pay for that), and callers take pieces of wider
// elements first so that every piece is aligned for its type.
class WorkArea {
 public:
  explicit WorkArea(uint8_t* buffer)
      : next_(buffer + ((16 - reinterpret_cast<std::uintptr_t>(buffer) % 16) % 16)) {}
  template <typename T>
  T* take(std::int64_t count) {
    T* piece = reinterpret_cast<T*>(next_);
    next_ += static_cast<std::size_t>(count) * sizeof(T);
    return piece;
  }

 private:
  uint8_t* next_;
};

struct Region {
  int x0, y0, x1, y1;  // written: x0 <= X < x1, y0 <= Y < y1
};

// Linear, cubic and Lanczos: horizontal pass into a ring of intermediate rows, vertical pass per
// output row. Rows are filtered when an output row first reads them; a row no output row reads
// is never filtered, which leaves every output byte as a pass over all rows gives.
IppStatus run_separable(int variant, uint32_t mode, bool widen, const uint8_t* src,
                        IppiSize src_size, int src_step, uint8_t* dst, int dst_step, Region out,
                        double x_factor, double y_factor, double x_shift, double y_shift,
                        uint8_t* buffer, std::int64_t budget) {
  // One band when the destination overlaps the source: raster order then decides what rows read.
  const bool overlap = rows_overlap(src, src_size.height, src_step, dst, out.y1, dst_step);
  const double x_slots = axis_taps(mode, widen, x_factor);
  const double y_slots = axis_taps(mode, widen, y_factor);
  const double columns = out.x1 - out.x0;
  const double rows = out.y1 - out.y0;
  // The untrimmed plan must fit before any weight is computed: that also bounds the radius.
  const auto need = [&](double x_taps, double y_taps, double weight_bytes) {
    const double ring_rows = std::min(y_taps, static_cast<double>(src_size.height));
    return 15 + 8 * y_taps + (4 + weight_bytes) * columns * x_taps + 8 * rows * y_taps +
           4 * ring_rows + 16 * columns * ring_rows + 16 * columns;
  };
  if (need(x_slots, y_slots, 4) > static_cast<double>(budget)) return ippStsMemAllocErr;

  const AxisWeights x_weights(mode, widen, x_factor, x_shift, static_cast<int>(x_slots));
  const AxisWeights y_weights(mode, widen, y_factor, y_shift, static_cast<int>(y_slots));
  const int tx = trimmed_taps(x_weights, out.x0, out.x1 - out.x0);
  const int ty = trimmed_taps(y_weights, out.y0, out.y1 - out.y0);
  const int width = out.x1 - out.x0, height = out.y1 - out.y0;
  const int ring = std::min(ty, src_size.height);
  const int values = 4 * width;
  // The weights of the columns are normally kept as doubles; a plan whose buffer has no room for
  // them keeps singles and runs the reference pass (the same sums).
  const bool wide_weights = need(tx, ty, 8) <= static_cast<double>(budget);

  // Pieces of 8-byte elements first, then those of 4 bytes: every piece stays aligned.
  WorkArea area(buffer);
  const float** row_pointers = area.take<const float*>(ty);
  double* x_weight_wide = wide_weights ? area.take<double>(std::int64_t{width} * tx) : nullptr;
  int32_t* x_index = area.take<int32_t>(std::int64_t{width} * tx);
  int32_t* y_index = area.take<int32_t>(std::int64_t{height} * ty);
  float* y_weight = area.take<float>(std::int64_t{height} * ty);
  int32_t* ring_rows = area.take<int32_t>(ring);
  float* intermediate = area.take<float>(std::int64_t{values} * ring);
  float* acc = area.take<float>(values);
  float* x_weight = wide_weights ? nullptr : area.take<float>(std::int64_t{width} * tx);
  if (wide_weights)
    build_axis(x_weights, src_size.width, out.x0, width, tx, x_index, x_weight_wide);
  else
    build_axis(x_weights, src_size.width, out.x0, width, tx, x_index, x_weight);
  build_axis(y_weights, src_size.height, out.y0, height, ty, y_index, y_weight);

  ResizeRowC4Kernel* const row_kernel = kResizeRowC4Variants[variant];
  ResizeColumnKernel* const column_kernel = kResizeColumnVariants[variant];
  // Ring slot q % ring holds source row ring_rows[q % ring] filtered, -1 for none yet. The rows
  // one output row reads are at most `ring` consecutive ones, so they never share a slot; as
  // they move down the image, each source row is normally filtered once.
  const auto separable_rows = [&](int first, int end, const float** window, int32_t* held,
                                  float* filtered_rows, float* sums) {
    std::fill(held, held + ring, -1);
    for (int r = first; r < end; ++r) {
      const int32_t* taps = y_index + static_cast<std::ptrdiff_t>(r) * ty;
      for (int j = 0; j < ty; ++j) {
        const int q = taps[j];
        float* filtered = filtered_rows + static_cast<std::ptrdiff_t>(q % ring) * values;
        if (held[q % ring] != q) {
          const uint8_t* in = src + static_cast<std::ptrdiff_t>(q) * src_step;
          if (wide_weights)
            row_kernel(in, x_index, x_weight_wide, tx, width, filtered);
          else
            ref::resize_row_bytes_8u_c4(in, x_index, x_weight, tx, width, filtered);
          held[q % ring] = q;
        }
        window[j] = filtered;
      }
      column_kernel(window, y_weight + static_cast<std::ptrdiff_t>(r) * ty, ty, values, sums,
                    dst + static_cast<std::ptrdiff_t>(out.y0 + r) * dst_step +
                        static_cast<std::ptrdiff_t>(out.x0) * 4);
    }
  };
  // Bands of output rows, each with a ring of its own (the first in the buffer): a filtered row
  // is a pure function of its source row, so a band that filters it again gets the same floats.
  const std::int64_t ring_bytes = 8 * std::int64_t{ty} + 4 * std::int64_t{ring} +
                                  4 * std::int64_t{values} * ring + 4 * std::int64_t{values} + 64;
  int bands = overlap ? 1 : band_count(height, (ty + 2 * tx) * std::int64_t{values});
  const BandScratch scratch(&bands, ring_bytes);
  run_bands(height, bands, [&](int band, int first, int end) {
    const float** band_row_pointers = row_pointers;
    int32_t* band_ring_rows = ring_rows;
    float* band_intermediate = intermediate;
    float* band_acc = acc;
    if (band > 0) {
      WorkArea own(scratch.for_band(band, nullptr));
      band_row_pointers = own.take<const float*>(ty);
      band_ring_rows = own.take<int32_t>(ring);
      band_intermediate = own.take<float>(std::int64_t{values} * ring);
      band_acc = own.take<float>(values);
    }
    separable_rows(first, end, band_row_pointers, band_ring_rows, band_intermediate, band_acc);
  });
  return ippStsNoErr;
}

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

bool interpolation_code_valid(uint32_t interpolation) noexcept {
  switch (interpolation & kModeMask) {
    case ippInterpNearest:
    case ippInterpLinear:
    case ippInterpCubic:
    case ippInterpCubic2:
    case ippInterpCubic3:
    case ippInterpCubic4:
    case ippInterpSuper:
    case ippInterpLanczos:
      break;
    default:
      return false;
  }
  const uint32_t flags = interpolation & ~kModeMask;
  return (flags & (flags - 1)) == 0;  // at most one flag
}

namespace ref {

void resize_row_8u_c4(const uint8_t* row, const int32_t* index, const double* weight, int taps,
                      int columns, float* out) {
  for (int i = 0; i < columns; ++i) {
    const int32_t* column_index = index + static_cast<std::ptrdiff_t>(i) * taps;
    const double* column_weight = weight + static_cast<std::ptrdiff_t>(i) * taps;
    for (int ch = 0; ch < 4; ++ch) {
      double t = 0;
      for (int j = 0; j < taps; ++j)
        t += static_cast<double>(row[4 * static_cast<std::ptrdiff_t>(column_index[j]) + ch]) *
             column_weight[j];
      out[4 * i + ch] = static_cast<float>(t);
    }
  }
}

void resize_row_bytes_8u_c4(const uint8_t* row, const int32_t* index, const float* weight, int taps,
                            int columns, float* out) {
  for (int i = 0; i < columns; ++i) {
    const int32_t* column_index = index + static_cast<std::ptrdiff_t>(i) * taps;
    const float* column_weight = weight + static_cast<std::ptrdiff_t>(i) * taps;
    for (int ch = 0; ch < 4; ++ch) {
      double t = 0;
      for (int j = 0; j < taps; ++j)
        t += static_cast<double>(row[4 * static_cast<std::ptrdiff_t>(column_index[j]) + ch]) *
             static_cast<double>(column_weight[j]);
      out[4 * i + ch] = static_cast<float>(t);
    }
  }
}

void resize_column_8u(const float* const* rows, const float* weight, int taps, int count,
                      float* acc, uint8_t* out) {
  std::fill(acc, acc + count, 0.0f);
  for (int j = 0; j < taps; ++j) {
    const float* in = rows[j];
    const float w = weight[j];
    for (int v = 0; v < count; ++v)
      acc[v] += in[v] * w;
  }
  for (int v = 0; v < count; ++v) {
    const double rounded = static_cast<double>(acc[v]) + 0.5000001;
    // Cubic and Lanczos lobes may leave 0..255; linear weights never do.
    out[v] = rounded <= 0 ? 0 : rounded >= 255 ? 255 : static_cast<uint8_t>(rounded);
  }
}

}  // namespace ref

IppStatus resize_scale_shift_8u_c4(int variant, const uint8_t* src, IppiSize src_size, int src_step,
                                   IppiRect src_roi, uint8_t* dst, int dst_step, IppiRect dst_roi,
                                   double x_factor, double y_factor, double x_shift, double y_shift,
                                   uint32_t interpolation, uint8_t* buffer) {
  if (src == nullptr || dst == nullptr || buffer == nullptr) return ippStsNullPtrErr;
  if (src_size.width < 1 || src_size.height < 1 || !rect_valid(src_roi) || !rect_valid(dst_roi))
    return ippStsSizeErr;
  if (!factors_valid(x_factor, y_factor)) return ippStsResizeFactorErr;
  if (!interpolation_code_valid(interpolation)) return ippStsInterpolationErr;
  uint32_t mode = interpolation & kModeMask;
  if (mode == ippInterpSuper && (x_factor > 1 || y_factor > 1)) return ippStsResizeFactorErr;

  // Small images cannot feed the wide kernels.
  if (src_size.width < 6 || src_size.height < 6) {
    if ((src_size.width < 4 || src_size.height < 4) && (is_cubic(mode) || mode == ippInterpLanczos))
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
  const bool edge = (interpolation & kAnyEdgeFlag) != 0;
  Region out;
  if (edge) {
    out = {to_pixel(std::ceil(dx0 - 1e-10)), to_pixel(std::ceil(dy0 - 1e-10)),
           to_pixel(std::floor(dx1 + 1e-10)), to_pixel(std::floor(dy1 + 1e-10))};
  } else {
    out = {to_pixel(std::trunc(dx0 + 0.4999999999)), to_pixel(std::trunc(dy0 + 0.4999999999)),
           to_pixel(std::trunc(dx1 + 0.5000000001)), to_pixel(std::trunc(dy1 + 0.5000000001))};
  }
  if (out.x0 >= out.x1 || out.y0 >= out.y1) return ippStsNoOperation;

  // The buffer is only known to hold what the size query gives for these rectangles; a plan
  // that would not fit in it is refused rather than written past its end.
  IppStatus query_status = ippStsNoErr;
  const std::int64_t budget = buffer_bytes(src_roi, dst_roi, 4, interpolation, &query_status);
  if (budget >= kMaxBufferBytes) return ippStsSizeErr;

  const bool antialias = (interpolation & ippInterpAntialias) != 0;
  IppStatus status;
  if (mode == ippInterpNearest)
    status = run_nearest(src, src_size, src_step, dst, dst_step, out, x_factor, y_factor, x_shift,
                         y_shift, buffer, budget);
  else if (mode == ippInterpSuper)
    status = run_super(src, src_size, src_step, dst, dst_step, out, x_factor, y_factor, x_shift,
                       y_shift, buffer, budget);
  else
    status = run_separable(variant, mode, antialias, src, src_size, src_step, dst, dst_step, out,
                           x_factor, y_factor, x_shift, y_shift, buffer, budget);
  if (status < 0) return status;
  if (edge)
    edge_pass(dst, dst_step, out, dx0, dx1, dy0, dy1, (interpolation & ippInterpEdgeSmooth) != 0);
  if (antialias && (mode == ippInterpNearest || mode == ippInterpSuper))
    return ippStsNoAntialiasing;
  return status;
}

}  // namespace qor

extern "C" IppStatus ippiResizeGetDstRect(IppiRect src, IppiRect* dst, double x_factor,
                                          double y_factor, double x_shift, double y_shift,
                                          uint32_t interpolation) {
  if (dst == nullptr) return ippStsNullPtrErr;
  if (!qor::rect_valid(src)) return ippStsSizeErr;
  if (!qor::factors_valid(x_factor, y_factor)) return ippStsResizeFactorErr;
  if (!qor::interpolation_code_valid(interpolation)) return ippStsInterpolationErr;
  const double fx0 = src.x * x_factor + x_shift;
  const double fy0 = src.y * y_factor + y_shift;
  const double fx1 = (static_cast<double>(src.x) + src.width) * x_factor + x_shift;
  const double fy1 = (static_cast<double>(src.y) + src.height) * y_factor + y_shift;
  int x0, y0, x1, y1;
  if ((interpolation & qor::kAnyEdgeFlag) != 0) {
    x0 = qor::to_pixel(std::floor(fx0 + 1e-10));
    y0 = qor::to_pixel(std::floor(fy0 + 1e-10));
    x1 = qor::to_pixel(std::ceil(fx1 - 1e-10));
    y1 = qor::to_pixel(std::ceil(fy1 - 1e-10));
  } else {
    x0 = qor::to_pixel(std::trunc(fx0 + 0.4999999999));
    y0 = qor::to_pixel(std::trunc(fy0 + 0.4999999999));
    x1 = qor::to_pixel(std::trunc(fx1 + 0.5000000001));
    y1 = qor::to_pixel(std::trunc(fy1 + 0.5000000001));
  }
  if (x0 >= x1 || y0 >= y1) return ippStsNoOperation;
  *dst = {x0, y0, x1 - x0, y1 - y0};
  return ippStsNoErr;
}

extern "C" IppStatus ippiResizeGetBufferSize(IppiRect src_roi, IppiRect dst_roi, int channels,
                                             uint32_t interpolation, int* size) {
  if (size == nullptr) return ippStsNullPtrErr;
  if (!qor::rect_valid(src_roi) || !qor::rect_valid(dst_roi)) return ippStsSizeErr;
  if (channels != 1 && channels != 3 && channels != 4) return ippStsNumChannelsErr;
  if (!qor::interpolation_code_valid(interpolation)) return ippStsInterpolationErr;
  IppStatus status = ippStsNoErr;
  const std::int64_t bytes = qor::buffer_bytes(src_roi, dst_roi, channels, interpolation, &status);
  if (bytes >= qor::kMaxBufferBytes) {
    *size = 0;
    return ippStsSizeErr;
  }
  *size = static_cast<int>(bytes);
  return status;
}

extern "C" IppStatus ippiResizeScaleShift_8u_C4R(const uint8_t* src, IppiSize src_size,
                                                 int src_step, IppiRect src_roi, uint8_t* dst,
                                                 int dst_step, IppiRect dst_roi, double x_factor,
                                                 double y_factor, double x_shift, double y_shift,
                                                 uint32_t interpolation, uint8_t* buffer) {
  return qor::resize_scale_shift_8u_c4(qor::variant_index(), src, src_size, src_step, src_roi, dst,
                                       dst_step, dst_roi, x_factor, y_factor, x_shift, y_shift,
                                       interpolation, buffer);
}
