// Window filters over an image surrounded by `radius` repeated edge pixels, without a bordered
// copy: rows above and below are the edge rows (row pointers are clamped), pixels whose window
// lies inside the image are read where they are, and only the pixels within `radius` of the
// left and right edges read a few repeated pixels from small copies.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "primitives/core/ipp_types.h"
#include "primitives/filter/work_buffer.h"

namespace qor {

// row_kernel(rows, out, width): one output row of `width` pixels from the 2 radius + 1 window
// rows, each pointing at the first output pixel's column with `radius` valid pixels either side.
// Writes rows first_row .. end_row - 1 of the out_size (at most the source's size) pixels of dst;
// each row depends on the source alone, so any split of the rows gives the same bytes. radius is
// at most 2.
template <typename RowKernel>
void filter_replicated(const RowKernel& row_kernel, int radius, const uint8_t* src, int src_step,
                       IppiSize size, uint8_t* dst, int dst_step, IppiSize out_size, int first_row,
                       int end_row) {
  constexpr int kMaxRadius = 2;
  const int taps = 2 * radius + 1;
  const uint8_t* rows[2 * kMaxRadius + 1];
  // Edge pixels: for each window row, the 2 radius + 1 pixels around the output pixel.
  uint8_t edge[2 * kMaxRadius + 1][4 * (2 * kMaxRadius + 1)];
  const uint8_t* edge_rows[2 * kMaxRadius + 1];
  for (int k = 0; k < taps; ++k)
    edge_rows[k] = edge[k] + 4 * radius;
  // Output pixels [radius, interior_end) read the image directly.
  const int interior_end = std::min(out_size.width, size.width - radius);
  for (int y = first_row; y < end_row; ++y) {
    for (int k = 0; k < taps; ++k)
      rows[k] = src + static_cast<std::ptrdiff_t>(std::clamp(y + k - radius, 0, size.height - 1)) *
                          src_step;
    uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * dst_step;
    const uint8_t* shifted[2 * kMaxRadius + 1];
    if (interior_end > radius) {
      for (int k = 0; k < taps; ++k)
        shifted[k] = rows[k] + 4 * radius;
      row_kernel(shifted, out + 4 * radius, interior_end - radius);
    }
    for (int x = 0; x < out_size.width; ++x) {
      if (x >= radius && x < interior_end) {
        x = interior_end - 1;
        continue;
      }
      for (int k = 0; k < taps; ++k)
        for (int j = 0; j < taps; ++j)
          std::memcpy(edge[k] + 4 * j, rows[k] + 4 * std::clamp(x - radius + j, 0, size.width - 1),
                      4);
      row_kernel(edge_rows, out + 4 * x, 1);
    }
  }
}

// The same border as a ring of 2 margin + 1 padded row copies (64-byte aligned), for kernels
// that read each row many times: they then read compact cached copies. Rows are asked for in
// ascending order of the window's last row.
class ReplicatedRows {
 public:
  ReplicatedRows(const uint8_t* src, int src_step, IppiSize size, int margin)
      : src_(src),
        step_(src_step),
        size_(size),
        margin_(margin),
        slots_(2 * margin + 1),
        slot_bytes_(((static_cast<int64_t>(size.width) + 2 * margin) * 4 + 63) & ~int64_t{63}),
        buffer_(slots_ * slot_bytes_) {
    for (int64_t& held : held_)
      held = INT64_MIN;
  }
  explicit operator bool() const { return static_cast<bool>(buffer_) && slots_ <= kMaxSlots; }

  // Row y (rows outside the image repeat the nearest edge row), pointing at its first pixel
  // with `margin` repeated pixels before and after.
  const uint8_t* row(int64_t y) {
    const int slot = static_cast<int>(((y % slots_) + slots_) % slots_);
    uint8_t* copy = buffer_.as() + slot * slot_bytes_;
    if (held_[slot] != y) {
      held_[slot] = y;
      const uint8_t* in = src_ + std::clamp<int64_t>(y, 0, size_.height - 1) * step_;
      uint8_t* out = copy + 4 * margin_;
      std::memcpy(out, in, static_cast<size_t>(size_.width) * 4);
      for (int k = 1; k <= margin_; ++k) {
        std::memcpy(out - 4 * k, in, 4);
        std::memcpy(out + 4 * (size_.width - 1 + k), in + 4 * (size_.width - 1), 4);
      }
    }
    return copy + 4 * margin_;
  }

 private:
  static constexpr int kMaxSlots = 5;
  const uint8_t* src_;
  int step_;
  IppiSize size_;
  int margin_;
  int slots_;
  int64_t slot_bytes_;
  WorkBuffer buffer_;
  int64_t held_[kMaxSlots];
};

}  // namespace qor
