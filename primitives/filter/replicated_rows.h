// Rows of an image surrounded by `margin` repeated edge pixels on every side, made on demand in
// a ring of 2 x margin + 1 padded row copies, so a window filter can read a replicated border
// without a bordered copy of the whole image. Rows are asked for in ascending order of the
// window's last row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "primitives/core/ipp_types.h"
#include "primitives/filter/work_buffer.h"

namespace qor {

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
    for (int i = 0; i < slots_ && i < kMaxSlots; ++i)
      held_[i] = INT64_MIN;
  }
  explicit operator bool() const { return static_cast<bool>(buffer_) && slots_ <= kMaxSlots; }

  // Row y (any integer; rows outside the image repeat the nearest edge row), pointing at its
  // first pixel with `margin` repeated pixels before and after.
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
