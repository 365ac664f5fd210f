// The resampler's two passes: the reference rows and columns, and the driver that runs a plan
// through one level's kernels (a ring of horizontally filtered rows, then one vertical pass per
// output row).
#include <algorithm>
#include <cstddef>

#include "primitives/core/pool.h"
#include "primitives/resize/resize_plan.h"
#include "primitives/resize/resize_variants.h"

namespace qor {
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

namespace resize {

// Linear, cubic and Lanczos: horizontal pass into a ring of intermediate rows, vertical pass per
// output row. Rows are filtered when an output row first reads them; a row no output row reads
// is never filtered, which leaves every output byte as a pass over all rows gives.
IppStatus run_separable(const ResizeKernels& kernels, uint32_t mode, bool widen, const uint8_t* src,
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
  const int tx = x_weights.trimmed_taps(out.x0, out.x1 - out.x0);
  const int ty = y_weights.trimmed_taps(out.y0, out.y1 - out.y0);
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
    x_weights.build(src_size.width, out.x0, width, tx, x_index, x_weight_wide);
  else
    x_weights.build(src_size.width, out.x0, width, tx, x_index, x_weight);
  y_weights.build(src_size.height, out.y0, height, ty, y_index, y_weight);

  // Ring slot q % ring holds source row held[q % ring] filtered, -1 for none yet. The rows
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
            kernels.row(in, x_index, x_weight_wide, tx, width, filtered);
          else
            ref::resize_row_bytes_8u_c4(in, x_index, x_weight, tx, width, filtered);
          held[q % ring] = q;
        }
        window[j] = filtered;
      }
      kernels.column(window, y_weight + static_cast<std::ptrdiff_t>(r) * ty, ty, values, sums,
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

}  // namespace resize
}  // namespace qor
