// The resampler's plans and the pieces its modes share: interpolation codes, the work-buffer
// size, the written region, and the tap indices and single-precision weights of one axis,
// computed once per call in double.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/core/ipp_types.h"
#include "primitives/resize/resize.h"
#include "primitives/resize/resize_variants.h"

namespace qor::resize {

inline constexpr uint32_t kModeMask = 0x1FFFFFFFu;
inline constexpr uint32_t kAnyEdgeFlag = ippInterpEdgeSmooth | ippInterpEdgeCoverage;
inline constexpr std::int64_t kMaxBufferBytes = std::int64_t{1} << 31;

inline bool is_cubic(uint32_t mode) {
  return mode >= ippInterpCubic && mode <= ippInterpCubic4;
}

// A coordinate already trunc/floor/ceil'ed to a pixel index: negative and NaN values give 0,
// values past the int range its top.
int to_pixel(double integral);
// Both factors positive and finite.
bool factors_valid(double x_factor, double y_factor);
// Origin not negative, both sides positive.
bool rect_valid(IppiRect r);

// The size query's bytes in 64 bits (status ippStsNoErr or ippStsNoAntialiasing); callers apply
// the 2^31 limit.
std::int64_t buffer_bytes(IppiRect src, IppiRect dst, int channels, uint32_t interpolation,
                          IppStatus* status);

// Tap slots per output column or row: 2 ceil(r) + 1 (as a double; callers bound it first).
double axis_taps(uint32_t mode, bool widen, double factor);

// The weights of one axis: for output position p, its taps k0, k0 + 1, ... (at most `taps` of
// them) with the stored weight single(double(single(w)) / sum), sum being the double sum of the
// unrounded weights w.
class AxisWeights {
 public:
  AxisWeights(uint32_t mode, bool widen, double factor, double shift, int taps);

  // Slots a plan needs for positions first .. first + count - 1: the widest run from a
  // position's first to its last tap of non-zero weight (at least 1). Taps of weight 0 before or
  // after that run add exactly nothing (0 x sample is +0), so the plans leave them out: a
  // reduction by 2 reads 3 taps, not 5.
  int trimmed_taps(int first, int count) const;

  // Fills `taps` slots (from trimmed_taps) for each of `count` positions first, first + 1, ...:
  // the run of taps from the position's first non-zero weight, source index clamped to
  // 0..size-1, weight as stored (Weight float, or double holding that single value). Slots past
  // the position's last tap carry on the run with weight 0, so every position reads `taps`
  // consecutive source positions clamped to the image.
  template <typename Weight>
  void build(int size, int first, int count, int taps, int32_t* index, Weight* weight) const;

 private:
  template <typename Visit>
  double visit(int p, Visit&& visit) const;
  double raw(double c, double k) const;

  uint32_t mode_;
  double factor_, shift_;
  int taps_;
  double r_ = 0, s_ = 1;
};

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

// Linear, cubic and Lanczos through the two passes of `kernels`; ippStsMemAllocErr when the plan
// does not fit in `budget` bytes of the buffer.
IppStatus run_separable(const ResizeKernels& kernels, uint32_t mode, bool widen, const uint8_t* src,
                        IppiSize src_size, int src_step, uint8_t* dst, int dst_step, Region out,
                        double x_factor, double y_factor, double x_shift, double y_shift,
                        uint8_t* buffer, std::int64_t budget);

}  // namespace qor::resize
