// The plane kernels of ZQ_Image: a reference and the vector kernels of every level (one Highway
// source per kernel), chosen once per process by the library's own processor selection. Every
// level gives the reference's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/core/variants.h"
#include "qorimaging/ZQ_Image.h"

namespace zq {

// Fixed point of the separable resampler: weights are Q14 (each tap list sums to 1 << 14). The
// horizontal pass runs first, on source rows, and keeps 6 fractional bits in 16-bit samples; the
// vertical pass combines those rows into bytes.
inline constexpr int kWeightBits = 14;
inline constexpr int kLineBits = 6;
inline constexpr int kHorizontalShift = kWeightBits - kLineBits;  // 8
inline constexpr int kVerticalShift = kWeightBits + kLineBits;    // 20
// Horizontal taps come in groups of four 16-bit weights per destination sample.
inline constexpr int kTapGroup = 4;
// Blocks of eight destination samples whose taps all lie within 16 bytes of the block's first
// tap are gathered with byte shuffles (one block per 16 bytes of a vector).
inline constexpr int kBlock = 8;
inline constexpr int kWindow = 16;

// The horizontal taps of one call. Sample x reads row[clamp(first[x] + t, 0, last)] for
// t < 4 * groups with weights[x * 4 * groups + t]: taps beyond the row repeat its edge samples.
// Block b (samples 8b .. 8b + 7) has all its taps within the 16 bytes from first[8b] when fits[b]
// is not kNoFit; with kFitsInside that window also lies inside the row. For such a block, group g
// and part p, entry e = pair_entry(b, g, p) of shuffle (16 bytes each) holds, for the four
// samples 8b + 4 (p / 2) .. 8b + 4 (p / 2) + 3, the window offsets of their taps
// 4g + 2 (p % 2) and 4g + 2 (p % 2) + 1, each followed by 0x80 (a zero high byte); entry e of
// pair_weights (8 words each) holds their weights. Entries of blocks 2k and 2k + 1 lie side by
// side, so two blocks load as one 32-byte vector.
enum BlockFit : uint8_t { kNoFit = 0, kFitsInside = 1, kFitsAtEdge = 2 };
inline std::ptrdiff_t pair_entry(int b, int groups, int g, int p) {
  return ((static_cast<std::ptrdiff_t>(b / 2) * groups + g) * 4 + p) * 2 + b % 2;
}
struct HorizontalPlan {
  int width;
  int groups;
  int last;
  const int32_t* first;
  const int16_t* weights;
  const uint8_t* fits;
  const uint8_t* shuffle;
  const int16_t* pair_weights;
};

// For each of count (1 or 2) rows: outs[i][x] = (sum over t of rows[i][clamp(first[x] + t, 0,
// last)] * weight + 128) >> 8, x < width. Two rows share the tables' loads.
using HorizontalKernel = void(const uint8_t* const* rows, int count, const HorizontalPlan& plan,
                              int16_t* const* outs);
// dst[i] = clamp((sum over t of rows[t][i] * weights[t] + (1 << 19)) >> 20, 0, 255) for
// i < width, taps >= 1.
using VerticalKernel = void(const int16_t* const* rows, const int16_t* weights, int taps,
                            uint8_t* dst, int width);
// dst[y * dst_step + x] = src[x * x_stride + y * y_stride] for x < width, y < height: the moves of
// quarter and half turns (strides in bytes, signed).
using TurnKernel = void(const uint8_t* src, std::ptrdiff_t x_stride, std::ptrdiff_t y_stride,
                        uint8_t* dst, std::ptrdiff_t dst_step, int width, int height);

struct PlaneKernels {
  HorizontalKernel* horizontal;
  VerticalKernel* vertical;
  TurnKernel* turn;
};

using qor::kAvx2;
using qor::kGeneric;
using qor::kSse41;
using qor::kSsse3;

namespace ref {
HorizontalKernel resize_horizontal;
VerticalKernel resize_vertical;
TurnKernel turn;
// The reference rule for samples from .. to - 1 of one row (the vector kernels' tails, and the
// blocks whose taps do not fit a window).
void horizontal_samples(const uint8_t* row, const HorizontalPlan& plan, int from, int to,
                        int16_t* out);
void vertical_samples(const int16_t* const* rows, const int16_t* weights, int taps, uint8_t* dst,
                      int from, int to);
}  // namespace ref
QOR_DECLARE_PER_TARGET(HorizontalKernel resize_horizontal)
QOR_DECLARE_PER_TARGET(VerticalKernel resize_vertical)
QOR_DECLARE_PER_TARGET(TurnKernel turn)

#define ZQ_PLANE_KERNELS(ns)                             \
  PlaneKernels {                                         \
    ns::resize_horizontal, ns::resize_vertical, ns::turn \
  }
inline constexpr qor::FamilyTable<PlaneKernels> kPlaneKernels =
    qor::make_family_table(ZQ_PLANE_KERNELS(ref), {QOR_FAMILY_LEVELS(ZQ_PLANE_KERNELS)});

// The kernels of the best level this processor runs.
const PlaneKernels& kernels() noexcept;

// Plane operations behind the exports, on checked arguments.
int plane_resize(const PlaneKernels& k, const uint8_t* src, ZQSize src_size, int src_step,
                 ZQRect src_rect, uint8_t* dst, int dst_step, ZQSize dst_size, double x_factor,
                 double y_factor, int interpolation) noexcept;
int plane_rotate(const PlaneKernels& k, const uint8_t* src, ZQSize src_size, int src_step,
                 ZQRect src_rect, uint8_t* dst, int dst_step, ZQRect dst_rect, double angle,
                 double x_shift, double y_shift, int interpolation) noexcept;

}  // namespace zq

extern "C" {
// The kernels of one processor level (0 to 6, as the library numbers them), or null when this
// processor cannot run it; for the stand-in's own tests and benchmarks, not part of the public
// interface.
ZQ_IMAGE_API const zq::PlaneKernels* ZQImageKernelsForLevel(int level);
// PlaneResize / PlaneRotate with the kernels of one level (same checks and results).
ZQ_IMAGE_API int ZQImagePlaneResizeAt(int level, const uint8_t* src, ZQSize src_size, int src_step,
                                      const ZQRect* src_rect, uint8_t* dst, int dst_step,
                                      ZQSize dst_size, double x_factor, double y_factor,
                                      int interpolation);
ZQ_IMAGE_API int ZQImagePlaneRotateAt(int level, const uint8_t* src, ZQSize src_size, int src_step,
                                      const ZQRect* src_rect, uint8_t* dst, int dst_step,
                                      const ZQRect* dst_rect, double angle, double x_shift,
                                      double y_shift, int interpolation);
}
