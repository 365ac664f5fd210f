// Kernel types, per-level declarations and the family table of the tone primitives and loops.
// Kernels receive checked arguments: pointers non-null, sizes positive.
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"
#include "primitives/core/variants.h"
#include "primitives/tone/tone.h"

namespace qor {

using RemapKernel = void(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                         const uint8_t table[256], AlphaSource alpha);
// Per channel: the rows' 32-bit integer sums, each added as a double, row after row.
using MeanKernel = void(const uint8_t* src, int src_step, IppiSize roi, double sums[3]);
using NearWhiteKernel = void(const uint8_t* src, int src_step, IppiSize roi, NearWhiteSums* sums);
using OffsetsKernel = void(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                           IppiSize roi, const int offset[3]);

// clang-format off
#define QOR_TONE_DECLARATIONS                    \
  RemapKernel remap_colour_8u_ac4;               \
  MeanKernel sum_rows_8u_ac4;                    \
  NearWhiteKernel near_white_sums_8u_ac4;        \
  OffsetsKernel add_offsets_8u_ac4
// clang-format on
namespace ref {
QOR_TONE_DECLARATIONS;
}  // namespace ref
QOR_DECLARE_PER_TARGET(QOR_TONE_DECLARATIONS)
#undef QOR_TONE_DECLARATIONS

// The tone kernels of one level.
struct ToneKernels {
  RemapKernel* remap_colour;
  MeanKernel* sum_rows;
  NearWhiteKernel* near_white_sums;
  OffsetsKernel* add_offsets;
};
#define QOR_TONE_KERNELS(ns)                                                  \
  ToneKernels {                                                               \
    ns::remap_colour_8u_ac4, ns::sum_rows_8u_ac4, ns::near_white_sums_8u_ac4, \
        ns::add_offsets_8u_ac4                                                \
  }
inline constexpr FamilyTable<ToneKernels> kToneKernels =
    make_family_table(QOR_TONE_KERNELS(ref), {QOR_FAMILY_LEVELS(QOR_TONE_KERNELS)});
#undef QOR_TONE_KERNELS

// From this many pixels on, the remaps build a 65536-entry table of byte pairs, and the colour
// histogram counts bytes in pairs.
inline constexpr int64_t kPairTablePixels = int64_t{1} << 18;

}  // namespace qor
