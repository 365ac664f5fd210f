// The row-at-a-time resampler: the plan of run_separable (the same taps, weights and passes, so
// the same floats in every filtered row and the same bytes in every output row), with the ring of
// filtered rows filled as rows arrive instead of read from a whole source image.
#include "primitives/resize/resize_stream.h"

#include <algorithm>
#include <cstddef>

#include "primitives/core/pool.h"
#include "primitives/resize/resize_plan.h"

namespace qor::resize {

bool RowStream::plan(const ResizeKernels& kernels, IppiSize src, IppiSize dst,
                     uint32_t interpolation, int max_batch) {
  const uint32_t mode = interpolation & kModeMask;
  const bool widen = (interpolation & ippInterpAntialias) != 0;
  // Linear only: the resampler gives small sources of the wider kernels a narrower one.
  if ((interpolation & ~(kModeMask | ippInterpAntialias)) != 0 || mode != ippInterpLinear)
    return false;
  if (src.width < 1 || src.height < 1 || dst.width < 1 || dst.height < 1 || max_batch < 1)
    return false;
  // The factors ippResize computes. The mapped source then covers the whole destination: its
  // far corner lies within an ulp of dst, and the written region rounds it to dst.
  const double x_factor = static_cast<double>(dst.width) / src.width;
  const double y_factor = static_cast<double>(dst.height) / src.height;

  // The resampler refuses a plan its queried buffer cannot hold; so does the stream.
  IppStatus query_status = ippStsNoErr;
  const std::int64_t budget =
      buffer_bytes({0, 0, src.width, src.height}, {0, 0, dst.width, dst.height}, 4, interpolation,
                   &query_status);
  if (budget >= kMaxBufferBytes) return false;
  const double x_slots = axis_taps(mode, widen, x_factor);
  const double y_slots = axis_taps(mode, widen, y_factor);
  const double columns = dst.width, rows = dst.height;
  const double ring_bound = std::min(y_slots, static_cast<double>(src.height));
  if (15 + 8 * y_slots + 8 * columns * x_slots + 8 * rows * y_slots + 4 * ring_bound +
          16 * columns * ring_bound + 16 * columns >
      static_cast<double>(budget))
    return false;

  const AxisWeights x_weights(mode, widen, x_factor, 0, static_cast<int>(x_slots));
  const AxisWeights y_weights(mode, widen, y_factor, 0, static_cast<int>(y_slots));
  const int tx = x_weights.trimmed_taps(0, dst.width);
  const int ty = y_weights.trimmed_taps(0, dst.height);
  const int ring = std::min(ty, src.height);
  const std::size_t values = std::size_t{4} * dst.width;
  x_index_.assign(static_cast<std::size_t>(dst.width) * tx, 0);
  x_weight_.assign(x_index_.size(), 0.0);
  y_index_.assign(static_cast<std::size_t>(dst.height) * ty, 0);
  y_weight_.assign(y_index_.size(), 0.0f);
  x_weights.build(src.width, 0, dst.width, tx, x_index_.data(), x_weight_.data());
  y_weights.build(src.height, 0, dst.height, ty, y_index_.data(), y_weight_.data());

  // Rows arrive from the last down, and output row r can leave once every row from its lowest
  // tap up is in, after the rows above it: at that moment the ring holds the rows from
  // `lowest_in` up, one slot each, and must still hold r's highest tap.
  low_tap_.assign(dst.height, 0);
  needed_.assign(src.height, 0);
  int lowest_in = src.height;
  for (int r = dst.height - 1; r >= 0; --r) {
    const int32_t* taps = y_index_.data() + static_cast<std::ptrdiff_t>(r) * ty;
    const int32_t low = *std::min_element(taps, taps + ty);
    const int32_t high = *std::max_element(taps, taps + ty);
    for (int j = 0; j < ty; ++j)
      needed_[taps[j]] = 1;
    low_tap_[r] = low;
    lowest_in = std::min(lowest_in, static_cast<int>(low));
    if (high > lowest_in + ring - 1) return false;
  }
  // A batch brings up to max_batch - 1 rows below the one an output row waits for, before that
  // row leaves: as many more slots keep its taps.
  const int slots = static_cast<int>(std::min<int64_t>(int64_t{ring} + max_batch - 1, src.height));

  kernels_ = kernels;
  src_width_ = src.width;
  dst_width_ = dst.width;
  tx_ = tx;
  ty_ = ty;
  ring_ = slots;
  max_batch_ = max_batch;
  ring_rows_.assign(values * slots, 0.0f);
  acc_.assign(values, 0.0f);
  window_.assign(ty, nullptr);
  out_row_.assign(values, 0);
  next_source_ = src.height - 1;
  next_output_ = dst.height - 1;
  return true;
}

void RowStream::take(const uint8_t* rows, std::ptrdiff_t step, int count) {
  const int top = next_source_;
  next_source_ -= count;
  // Rows of a batch land in distinct slots (the ring has a slot per row of a batch), so bands
  // of them filter independently.
  for_row_bands(count, int64_t{4} * dst_width_ * tx_, [&](int first, int end) {
    for (int i = first; i < end; ++i) {
      const int q = top - i;
      if (needed_[q] == 0) continue;  // no output row reads it: as the resampler, never filtered
      float* filtered = ring_rows_.data() + static_cast<std::ptrdiff_t>(q % ring_) * 4 * dst_width_;
      kernels_.row(rows + i * step, x_index_.data(), x_weight_.data(), tx_, dst_width_, filtered);
    }
  });
}

void RowStream::emit() {
  const int r = next_output_--;
  const int32_t* taps = y_index_.data() + static_cast<std::ptrdiff_t>(r) * ty_;
  for (int j = 0; j < ty_; ++j)
    window_[j] = ring_rows_.data() + static_cast<std::ptrdiff_t>(taps[j] % ring_) * 4 * dst_width_;
  kernels_.column(window_.data(), y_weight_.data() + static_cast<std::ptrdiff_t>(r) * ty_, ty_,
                  4 * dst_width_, acc_.data(), out_row_.data());
}

bool RowStream::keeps_opaque() const {
  if (x_index_.empty()) return false;
  const std::vector<uint8_t> opaque(std::size_t{4} * src_width_, 255);
  std::vector<float> filtered(std::size_t{4} * dst_width_);
  kernels_.row(opaque.data(), x_index_.data(), x_weight_.data(), tx_, dst_width_, filtered.data());
  // The alpha lane alone, padded to whole pixels (the padding's bytes are not looked at); the
  // vertical pass treats every value on its own, so its sums are those of the full rows.
  const int count = (dst_width_ + 3) / 4 * 4;
  std::vector<float> alpha(count, 0.0f);
  for (int i = 0; i < dst_width_; ++i)
    alpha[i] = filtered[std::size_t{4} * i + 3];
  const std::vector<const float*> window(ty_, alpha.data());
  std::vector<float> acc(count);
  std::vector<uint8_t> out(count);
  const int rows = static_cast<int>(y_index_.size()) / ty_;
  for (int r = 0; r < rows; ++r) {
    kernels_.column(window.data(), y_weight_.data() + static_cast<std::ptrdiff_t>(r) * ty_, ty_,
                    count, acc.data(), out.data());
    if (std::any_of(out.begin(), out.begin() + dst_width_, [](uint8_t a) { return a != 255; }))
      return false;
  }
  return true;
}

}  // namespace qor::resize
