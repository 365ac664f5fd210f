// Plane resampling: separable filters in fixed point (horizontal taps of source rows into 16-bit
// rows, then vertical taps into bytes), tap lists planned once per call, and nearest neighbour.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/image/plane_kernels.h"

namespace zq {
namespace ref {

void horizontal_samples(const uint8_t* row, const HorizontalPlan& plan, int from, int to,
                        int16_t* out) {
  const int taps = plan.groups * kTapGroup;
  for (int x = from; x < to; ++x) {
    const int16_t* w = plan.weights + static_cast<std::ptrdiff_t>(x) * taps;
    int32_t sum = 0;
    for (int t = 0; t < taps; ++t)
      sum += int32_t{row[std::clamp(plan.first[x] + t, 0, plan.last)]} * w[t];
    out[x] = static_cast<int16_t>((sum + (1 << (kHorizontalShift - 1))) >> kHorizontalShift);
  }
}

void vertical_samples(const int16_t* const* rows, const int16_t* weights, int taps, uint8_t* dst,
                      int from, int to) {
  for (int i = from; i < to; ++i) {
    int32_t sum = 0;
    for (int t = 0; t < taps; ++t)
      sum += int32_t{rows[t][i]} * weights[t];
    const int32_t value = (sum + (1 << (kVerticalShift - 1))) >> kVerticalShift;
    dst[i] = static_cast<uint8_t>(std::clamp(value, 0, 255));
  }
}

void resize_horizontal(const uint8_t* const* rows, int count, const HorizontalPlan& plan,
                       int16_t* const* outs) {
  for (int i = 0; i < count; ++i)
    horizontal_samples(rows[i], plan, 0, plan.width, outs[i]);
}

void resize_vertical(const int16_t* const* rows, const int16_t* weights, int taps, uint8_t* dst,
                     int width) {
  vertical_samples(rows, weights, taps, dst, 0, width);
}

}  // namespace ref

namespace {

// Kernels as functions of the distance d in source samples (after the antialiasing scale).
double tent(double d) {
  return d < 1.0 ? 1.0 - d : 0.0;
}
double cubic(double d) {
  if (d < 1.0) return 1.0 + d * (0.5 * d * d - d - 0.5);
  if (d < 2.0) return 1.0 + d * (-d * d / 6.0 + d - 11.0 / 6.0);
  return 0.0;
}

// The taps of one axis: for destination sample X, source samples first[X] + t (unclamped) with
// Q14 weights[X * taps + t]; unused slots hold weight 0.
struct AxisTaps {
  int taps = 0;
  std::vector<int64_t> first;
  std::vector<int> counts;
  std::vector<int16_t> weights;
};

// Destination sample centre X + 0.5 maps to source position (X + 0.5) * inv - 0.5 + origin, the
// source samples sitting at their own centres. When reducing (inv > 1) the kernel is stretched by
// inv, so every source sample under the destination sample's footprint contributes.
template <double (*kernel)(double)>
void plan_axis_with(int count, double inv, int origin, double base, AxisTaps& axis) {
  const double radius = inv >= 1.0 ? base * inv : base;
  const double scale = inv >= 1.0 ? 1.0 / inv : 1.0;

  // First pass: the nonzero range of every sample, for the widest.
  axis.first.resize(count);
  axis.counts.resize(count);
  std::vector<double> centres(count);
  int widest = 1;
  for (int x = 0; x < count; ++x) {
    const double c = (x + 0.5) * inv - 0.5 + origin;
    int64_t lo = static_cast<int64_t>(std::ceil(c - radius));
    int64_t hi = static_cast<int64_t>(std::floor(c + radius));
    while (lo < hi && kernel(std::fabs(c - static_cast<double>(lo)) * scale) == 0.0)
      ++lo;
    while (hi > lo && kernel(std::fabs(c - static_cast<double>(hi)) * scale) == 0.0)
      --hi;
    centres[x] = c;
    axis.first[x] = lo;
    axis.counts[x] = static_cast<int>(hi - lo + 1);
    widest = std::max(widest, axis.counts[x]);
  }
  axis.taps = widest;
  axis.weights.assign(static_cast<std::size_t>(count) * widest, 0);
  std::vector<double> w(widest);
  for (int x = 0; x < count; ++x) {
    const int n = axis.counts[x];
    double sum = 0.0;
    for (int t = 0; t < n; ++t) {
      w[t] = kernel(std::fabs(centres[x] - static_cast<double>(axis.first[x] + t)) * scale);
      sum += w[t];
    }
    // Quantise the running sum to Q14 and take differences: each weight is within one unit of
    // its exact value and the list sums to exactly 1 << 14, so that a flat plane stays flat.
    int16_t* q = &axis.weights[static_cast<std::size_t>(x) * widest];
    double running = 0.0;
    long previous = 0;
    for (int t = 0; t < n; ++t) {
      running += w[t];
      // Rounded half up; the last running sum is exactly one.
      const long current =
          t + 1 == n ? 1L << kWeightBits
                     : static_cast<long>(std::floor(running / sum * (1 << kWeightBits) + 0.5));
      q[t] = static_cast<int16_t>(current - previous);
      previous = current;
    }
  }
}

void plan_axis(int count, double inv, int origin, int interpolation, AxisTaps& axis) {
  if (interpolation == ZQ_INTERP_CUBIC)
    plan_axis_with<cubic>(count, inv, origin, 2.0, axis);
  else
    plan_axis_with<tent>(count, inv, origin, 1.0, axis);
}

// Written samples along one axis: the mapped source length, limited to the region, rounded.
int written_count(int64_t source_length, double factor, int region) {
  const double mapped =
      std::min(static_cast<double>(source_length) * factor, static_cast<double>(region));
  return static_cast<int>(mapped + 0.5000000001);
}

void resize_nearest(const uint8_t* src, int src_step, ZQRect rect, uint8_t* dst, int dst_step,
                    int width, int height, double inv_x, double inv_y) {
  std::vector<int> columns(width);
  for (int x = 0; x < width; ++x) {
    const int64_t k = static_cast<int64_t>(std::floor((x + 0.5) * inv_x));
    columns[x] = rect.x + static_cast<int>(std::clamp<int64_t>(k, 0, rect.width - 1));
  }
  for (int y = 0; y < height; ++y) {
    const int64_t k = static_cast<int64_t>(std::floor((y + 0.5) * inv_y));
    const int row = rect.y + static_cast<int>(std::clamp<int64_t>(k, 0, rect.height - 1));
    const uint8_t* in = src + static_cast<std::ptrdiff_t>(row) * src_step;
    uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * dst_step;
    for (int x = 0; x < width; ++x)
      out[x] = in[columns[x]];
  }
}

// The horizontal plan: taps relative to column 0 of a row, grouped by four, and the shuffle
// tables of the blocks whose taps fit one 16-byte window inside the row.
struct HorizontalTables {
  std::vector<int32_t> first;
  std::vector<int16_t> weights;
  std::vector<uint8_t> fits;
  std::vector<uint8_t> shuffle;
  std::vector<int16_t> pair_weights;
};

bool plan_horizontal(const AxisTaps& columns, int width, int row_width, HorizontalTables& tables,
                     HorizontalPlan& plan) {
  const int groups = (columns.taps + kTapGroup - 1) / kTapGroup;
  const int taps = groups * kTapGroup;
  tables.first.resize(width);
  tables.weights.assign(static_cast<std::size_t>(width) * taps, 0);
  for (int x = 0; x < width; ++x) {
    // Taps reach at most a few kernel widths beyond the row; beyond int they cannot be indexed.
    if (columns.first[x] < -(int64_t{1} << 30) || columns.first[x] > (int64_t{1} << 30) + row_width)
      return false;
    tables.first[x] = static_cast<int32_t>(columns.first[x]);
    for (int t = 0; t < columns.counts[x]; ++t)
      tables.weights[static_cast<std::size_t>(x) * taps + t] =
          columns.weights[static_cast<std::size_t>(x) * columns.taps + t];
  }
  const int blocks = width / kBlock;
  const std::size_t entries = static_cast<std::size_t>((blocks + 1) / 2) * groups * kBlock;
  tables.fits.assign(blocks, kNoFit);
  tables.shuffle.assign(entries * kWindow, 0x80);
  tables.pair_weights.assign(entries * kTapGroup * 2, 0);
  for (int b = 0; b < blocks; ++b) {
    const int x0 = b * kBlock;
    const int32_t base = tables.first[x0];
    bool fits = true;
    for (int o = 0; o < kBlock && fits; ++o)
      fits = int64_t{tables.first[x0 + o]} + taps - 1 - base <= kWindow - 1;
    if (!fits) continue;
    const bool inside = base >= 0 && int64_t{base} + kWindow - 1 <= row_width - 1;
    tables.fits[b] = inside ? kFitsInside : kFitsAtEdge;
    for (int g = 0; g < groups; ++g)
      for (int p = 0; p < 4; ++p) {
        const std::ptrdiff_t entry = pair_entry(b, groups, g, p);
        for (int quad = 0; quad < 4; ++quad) {
          const int x = x0 + 4 * (p / 2) + quad;
          for (int j = 0; j < 2; ++j) {
            const int slot = 2 * quad + j;
            const int tap = g * kTapGroup + 2 * (p % 2) + j;
            tables.shuffle[entry * kWindow + 2 * slot] =
                static_cast<uint8_t>(tables.first[x] + tap - base);
            tables.pair_weights[entry * 2 * kTapGroup + slot] =
                tables.weights[static_cast<std::size_t>(x) * taps + tap];
          }
        }
      }
  }
  plan = {width,
          groups,
          row_width - 1,
          tables.first.data(),
          tables.weights.data(),
          tables.fits.data(),
          tables.shuffle.data(),
          tables.pair_weights.data()};
  return true;
}

int resize_filtered(const PlaneKernels& k, const uint8_t* src, ZQSize src_size, int src_step,
                    ZQRect rect, uint8_t* dst, int dst_step, int width, int height, double inv_x,
                    double inv_y, int interpolation) {
  AxisTaps columns, rows;
  plan_axis(width, inv_x, rect.x, interpolation, columns);
  plan_axis(height, inv_y, rect.y, interpolation, rows);
  HorizontalTables tables;
  HorizontalPlan plan{};
  if (!plan_horizontal(columns, width, src_size.width, tables, plan)) return ZQ_STS_SIZE;

  // Horizontal results of the source rows in a ring of as many rows as the vertical taps: a
  // row r lives in slot r % slots. The taps of each destination row are consecutive source rows
  // (clamped), never more than the ring holds, and they only move down, so every source row is
  // filtered once.
  const int slots = rows.taps;
  std::vector<int16_t> ring(static_cast<std::size_t>(slots) * width);
  std::vector<int64_t> slot_row(slots, -1);
  std::vector<const int16_t*> row_pointers(slots);
  for (int y = 0; y < height; ++y) {
    const int taps = rows.counts[y];
    // Rows new to the ring are filtered two at a time.
    const uint8_t* pending[2];
    int16_t* pending_out[2];
    int waiting = 0;
    for (int t = 0; t < taps; ++t) {
      const int64_t row = std::clamp<int64_t>(rows.first[y] + t, 0, src_size.height - 1);
      const int slot = static_cast<int>(row % slots);
      int16_t* filtered = &ring[static_cast<std::size_t>(slot) * width];
      if (slot_row[slot] != row) {
        slot_row[slot] = row;
        pending[waiting] = src + static_cast<std::ptrdiff_t>(row) * src_step;
        pending_out[waiting] = filtered;
        if (++waiting == 2) {
          k.horizontal(pending, 2, plan, pending_out);
          waiting = 0;
        }
      }
      row_pointers[t] = filtered;
    }
    if (waiting == 1) k.horizontal(pending, 1, plan, pending_out);
    k.vertical(row_pointers.data(), &rows.weights[static_cast<std::size_t>(y) * rows.taps], taps,
               dst + static_cast<std::ptrdiff_t>(y) * dst_step, width);
  }
  return ZQ_STS_OK;
}

}  // namespace

int plane_resize(const PlaneKernels& k, const uint8_t* src, ZQSize src_size, int src_step,
                 ZQRect rect, uint8_t* dst, int dst_step, ZQSize dst_size, double x_factor,
                 double y_factor, int interpolation) noexcept {
  if (src_size.width < 1 || src_size.height < 1 || rect.x < 0 || rect.y < 0 || rect.width < 1 ||
      rect.height < 1 || dst_size.width < 1 || dst_size.height < 1)
    return ZQ_STS_SIZE;
  if (src_step < 1 || dst_step < 1) return ZQ_STS_STEP;
  if (!std::isfinite(x_factor) || !std::isfinite(y_factor) || x_factor <= 0.0 || y_factor <= 0.0)
    return ZQ_STS_FACTOR;
  if (interpolation != ZQ_INTERP_NEAREST && interpolation != ZQ_INTERP_LINEAR &&
      interpolation != ZQ_INTERP_CUBIC)
    return ZQ_STS_INTERPOLATION;
  if (rect.x >= src_size.width || rect.y >= src_size.height) return ZQ_STS_SIZE;
  rect.width = std::min(rect.width, src_size.width - rect.x);
  rect.height = std::min(rect.height, src_size.height - rect.y);

  const int width = written_count(rect.width, x_factor, dst_size.width);
  const int height = written_count(rect.height, y_factor, dst_size.height);
  if (width < 1 || height < 1) return ZQ_STS_NOTHING_WRITTEN;
  const double inv_x = 1.0 / x_factor, inv_y = 1.0 / y_factor;
  try {
    if (interpolation == ZQ_INTERP_NEAREST) {
      resize_nearest(src, src_step, rect, dst, dst_step, width, height, inv_x, inv_y);
      return ZQ_STS_OK;
    }
    return resize_filtered(k, src, src_size, src_step, rect, dst, dst_step, width, height, inv_x,
                           inv_y, interpolation);
  } catch (const std::bad_alloc&) {
    return ZQ_STS_NO_MEMORY;
  } catch (const std::length_error&) {
    return ZQ_STS_NO_MEMORY;
  }
}

}  // namespace zq
