// Kernel types, the per-pixel rules every variant shares, per-level declarations and the kernel
// table of the warp, rotate and flip primitives. Kernels receive checked arguments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/core/ipp_types.h"
#include "primitives/core/variants.h"

namespace qor {

// One destination row of the affine linear warp: `count` pixels from dst; the source position
// starts at (xs, ys) and advances by adding (dx, dy) once per pixel (never k x dx), so every
// variant sees the same doubles.
using WarpAffineRowKernel = void(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst,
                                 int count, double xs, double ys, double dx, double dy);

// One destination row of the perspective linear warp. The numerators and the denominator start
// at the row's first pixel and advance by adding their deltas once per pixel. With a window,
// a pixel is written only when its source position (before the bias) lies inside it.
struct PerspectiveRow {
  double nx, ny, d;     // at the first pixel
  double dnx, dny, dd;  // added per pixel
};
struct SourceWindow {
  double x0, x1, y0, y1;  // inclusive
};
using WarpPerspectiveRowKernel = void(const uint8_t* src, int src_step, IppiSize src_size,
                                      uint8_t* dst, int count, const PerspectiveRow& row,
                                      const SourceWindow* window);

// Writes the `width` pixels of src into dst in reverse order; src and dst do not overlap.
using FlipRowKernel = void(const uint8_t* src, uint8_t* dst, int width);
// Reverses the `width` pixels of one row in place.
using FlipRowInPlaceKernel = void(uint8_t* row, int width);
// Destination pixel (i, j) (column i, row j) of a size.width x size.height region takes the
// 4 bytes at src + i * src_dx + j * src_dy. The right-angle rotations pass src_dy = -4 (90) or
// +4 (270) and src_dx = +src_step or -src_step.
using TransposeKernel = void(const uint8_t* src, std::ptrdiff_t src_dx, std::ptrdiff_t src_dy,
                             uint8_t* dst, int dst_step, IppiSize size);

// ---- Per-pixel rules shared by every variant (the SIMD kernels follow them exactly) ----

// Integer and fractional part of a linear tap position along an axis of `size` >= 2 samples:
// i = trunc(pos + 1e-7), f = pos - i; at or past the last sample the pair before it is taken
// with f = 1. A position below -1 (never produced for points inside the source) is held at the
// first sample, so no variant reads outside the image.
inline void linear_tap(double pos, int size, int* index, double* frac) {
  const double biased = pos + 1e-7;
  if (biased >= size - 1) {
    *index = size - 2;
    *frac = 1.0;
  } else if (!(biased > -1.0)) {
    *index = 0;
    *frac = 0.0;
  } else {
    const int i = static_cast<int>(biased);
    *index = i;
    *frac = pos - i;
  }
}

// A channel value to a byte: trunc(value + 0.5), held to 0 .. 255 (the linear weights never
// leave that range for positions inside the source).
inline uint8_t round_to_byte(double value) {
  const double v = value + 0.5;
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(static_cast<int>(v));
}

// Asks for the cache lines of the source pixel pair at (xs, ys) (clamped into the image): a
// warp walks across source rows at a slant, which the hardware prefetcher does not follow.
// Only a hint: it changes no result. Always inlined: as a call GCC deems it free of effects
// and drops it.
__attribute__((always_inline)) inline void prefetch_source(const uint8_t* src, int src_step,
                                                           IppiSize size, double xs, double ys) {
  const int x = xs > 0 ? static_cast<int>(xs < size.width - 1 ? xs : size.width - 1) : 0;
  const int y = ys > 0 ? static_cast<int>(ys < size.height - 2 ? ys : size.height - 2) : 0;
  const uint8_t* p = src + static_cast<std::ptrdiff_t>(y) * src_step + 4 * x;
  __builtin_prefetch(p, 0, 3);  // for reading, into every cache level
  __builtin_prefetch(p + src_step, 0, 3);
}
// How many pixels ahead along the row the kernels prefetch.
inline constexpr int kPrefetchDistance = 24;

namespace ref {
void warp_affine_linear_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst,
                                  int count, double xs, double ys, double dx, double dy);
void warp_perspective_linear_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size,
                                       uint8_t* dst, int count, const PerspectiveRow& row,
                                       const SourceWindow* window);
void flip_row_8u_c4(const uint8_t* src, uint8_t* dst, int width);
void flip_row_in_place_8u_c4(uint8_t* row, int width);
void transpose_8u_c4(const uint8_t* src, std::ptrdiff_t src_dx, std::ptrdiff_t src_dy, uint8_t* dst,
                     int dst_step, IppiSize size);
// The kernels no caller of the library selects: nearest neighbour and cubic (Catmull-Rom).
void warp_affine_nearest_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size,
                                   uint8_t* dst, int count, double xs, double ys, double dx,
                                   double dy);
void warp_affine_cubic_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst,
                                 int count, double xs, double ys, double dx, double dy);
void warp_perspective_nearest_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size,
                                        uint8_t* dst, int count, const PerspectiveRow& row,
                                        const SourceWindow* window);
void warp_perspective_cubic_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size,
                                      uint8_t* dst, int count, const PerspectiveRow& row,
                                      const SourceWindow* window);
}  // namespace ref

// Level 1 (and the transposition at every level): hand-written SSE2 where it beats ref::. The
// out-of-place row reversal is not among them: GCC already vectorises ref:: into the same loop.
#if QOR_X86
namespace sse2 {
void flip_row_in_place_8u_c4(uint8_t* row, int width);
void transpose_8u_c4(const uint8_t* src, std::ptrdiff_t src_dx, std::ptrdiff_t src_dy, uint8_t* dst,
                     int dst_step, IppiSize size);
}  // namespace sse2
#endif

QOR_DECLARE_PER_TARGET(WarpAffineRowKernel warp_affine_linear_row_8u_c4)
QOR_DECLARE_PER_TARGET(WarpPerspectiveRowKernel warp_perspective_linear_row_8u_c4)
QOR_DECLARE_PER_TARGET(FlipRowKernel flip_row_8u_c4)
QOR_DECLARE_PER_TARGET(FlipRowInPlaceKernel flip_row_in_place_8u_c4)
QOR_DECLARE_PER_TARGET(TransposeKernel transpose_8u_c4)

// The warp, flip and rotate kernels at one level, chosen once per call.
struct WarpKernels {
  WarpAffineRowKernel* affine_linear;
  WarpPerspectiveRowKernel* perspective_linear;
  FlipRowKernel* flip_row;
  FlipRowInPlaceKernel* flip_row_in_place;
  TransposeKernel* transpose;
};
#define QOR_WARP_KERNELS(ns)                                                                     \
  WarpKernels {                                                                                  \
    ns::warp_affine_linear_row_8u_c4, ns::warp_perspective_linear_row_8u_c4, ns::flip_row_8u_c4, \
        ns::flip_row_in_place_8u_c4, ns::transpose_8u_c4                                         \
  }
#if QOR_X86
inline constexpr FamilyTable<WarpKernels> kWarpKernels = make_family_table(
    WarpKernels{ref::warp_affine_linear_row_8u_c4, ref::warp_perspective_linear_row_8u_c4,
                ref::flip_row_8u_c4, ref::flip_row_in_place_8u_c4, ref::transpose_8u_c4},
    {{kSse3,
      WarpKernels{ref::warp_affine_linear_row_8u_c4, ref::warp_perspective_linear_row_8u_c4,
                  ref::flip_row_8u_c4, sse2::flip_row_in_place_8u_c4, sse2::transpose_8u_c4}},
     QOR_FAMILY_LEVELS(QOR_WARP_KERNELS)});
#else
inline constexpr FamilyTable<WarpKernels> kWarpKernels = make_family_table(
    WarpKernels{ref::warp_affine_linear_row_8u_c4, ref::warp_perspective_linear_row_8u_c4,
                ref::flip_row_8u_c4, ref::flip_row_in_place_8u_c4, ref::transpose_8u_c4},
    {QOR_FAMILY_LEVELS(QOR_WARP_KERNELS)});
#endif
#undef QOR_WARP_KERNELS

}  // namespace qor
