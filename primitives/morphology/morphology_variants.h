// Kernel types, per-ISA declarations and variant tables of the morphology primitives.
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"
#include "primitives/core/variants.h"

namespace qor {

// One destination row of `width` pixels from three source rows, each pointing at the region's
// first pixel with one pixel of margin either side. The out row never overlaps the inputs.
using Morph3RowKernel = void(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                             uint8_t* out, int width);
// out[i] = a[i] - b[i], negative results 0, for count bytes.
using SubtractKernel = void(const uint8_t* a, const uint8_t* b, uint8_t* out, int count);

#define QOR_MORPH_KERNELS                                                                      \
  void dilate3x3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,  \
                           uint8_t* out, int width);                                           \
  void erode3x3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,   \
                          uint8_t* out, int width);                                            \
  void dilate3x3_row_8u_ac4(const uint8_t* above, const uint8_t* centre, const uint8_t* below, \
                            uint8_t* out, int width);                                          \
  void erode3x3_row_8u_ac4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,  \
                           uint8_t* out, int width);                                           \
  void subtract_sat_8u(const uint8_t* a, const uint8_t* b, uint8_t* out, int count);
namespace ref {
QOR_MORPH_KERNELS
}
namespace sse41 {
QOR_MORPH_KERNELS
}
namespace avx2 {
QOR_MORPH_KERNELS
}
#undef QOR_MORPH_KERNELS

inline constexpr VariantTable<Morph3RowKernel> kDilate3x3C4Variants =
    make_variant_table<Morph3RowKernel>(
        ref::dilate3x3_row_8u_c4,
        {{kSse41, sse41::dilate3x3_row_8u_c4}, {kAvx2, avx2::dilate3x3_row_8u_c4}});
inline constexpr VariantTable<Morph3RowKernel> kErode3x3C4Variants =
    make_variant_table<Morph3RowKernel>(
        ref::erode3x3_row_8u_c4,
        {{kSse41, sse41::erode3x3_row_8u_c4}, {kAvx2, avx2::erode3x3_row_8u_c4}});
inline constexpr VariantTable<Morph3RowKernel> kDilate3x3AC4Variants =
    make_variant_table<Morph3RowKernel>(
        ref::dilate3x3_row_8u_ac4,
        {{kSse41, sse41::dilate3x3_row_8u_ac4}, {kAvx2, avx2::dilate3x3_row_8u_ac4}});
inline constexpr VariantTable<Morph3RowKernel> kErode3x3AC4Variants =
    make_variant_table<Morph3RowKernel>(
        ref::erode3x3_row_8u_ac4,
        {{kSse41, sse41::erode3x3_row_8u_ac4}, {kAvx2, avx2::erode3x3_row_8u_ac4}});
inline constexpr VariantTable<SubtractKernel> kSubtractVariants =
    make_variant_table<SubtractKernel>(
        ref::subtract_sat_8u, {{kSse41, sse41::subtract_sat_8u}, {kAvx2, avx2::subtract_sat_8u}});
static_assert(kDilate3x3C4Variants[kSsse3] == kDilate3x3C4Variants[kSsse3Movbe]);

// Runs a 3-row kernel over the region. In place (equal pointers) it keeps copies of the two
// source rows still needed, so the result equals the out-of-place one. ippStsMemAllocErr when
// the copies cannot be had.
IppStatus morph3x3(Morph3RowKernel* kernel, const uint8_t* src, int src_step, uint8_t* dst,
                   int dst_step, IppiSize roi);

enum class MorphOp { kOpen, kClose, kGradient };

// What a morphology state holds (IppiMorphAdvState wraps it).
struct MorphAdvStateData {
  int max_width = 0;
  IppiSize mask_size{};
  IppiPoint anchor{};
  uint8_t* mask = nullptr;       // row by row, non-zero marks a member
  uint8_t* reflected = nullptr;  // the element turned by half a turn, for the second stage
  bool full3x3 = false;          // every member of a 3 x 3 mask, anchored at its centre
  uint8_t* work = nullptr;       // rings of the streaming path
  int64_t row_bytes = 0;         // bytes of one work row (32-byte multiple)
};

// The two-stage operations with checked arguments and the given variant's kernels.
IppStatus morph_adv(MorphOp op, const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                    IppiSize roi, int border, const MorphAdvStateData& state, int variant);

}  // namespace qor
