// Kernel types, per-ISA declarations and variant tables of the tone primitives and loops.
// Kernels receive checked arguments: pointers non-null, sizes positive.
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"
#include "primitives/core/variants.h"
#include "primitives/tone/tone.h"

namespace qor {

using RemapKernel = void(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                         const uint8_t table[256], AlphaSource alpha);
using MeanKernel = void(const uint8_t* src, int src_step, IppiSize roi, double sums[3]);
using NearWhiteKernel = void(const uint8_t* src, int src_step, IppiSize roi, NearWhiteSums* sums);
using OffsetsKernel = void(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                           IppiSize roi, const int offset[3]);

namespace ref {
void near_white_sums_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, NearWhiteSums* sums);
void remap_colour_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                         const uint8_t table[256], AlphaSource alpha);
// Per channel: the rows' 32-bit integer sums, each added as a double, row after row.
void sum_rows_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, double sums[3]);
void add_offsets_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                        const int offset[3]);
}  // namespace ref
namespace sse41 {
void near_white_sums_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, NearWhiteSums* sums);
void remap_colour_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                         const uint8_t table[256], AlphaSource alpha);
void sum_rows_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, double sums[3]);
void add_offsets_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                        const int offset[3]);
}  // namespace sse41
namespace avx2 {
void near_white_sums_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, NearWhiteSums* sums);
void remap_colour_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                         const uint8_t table[256], AlphaSource alpha);
void sum_rows_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, double sums[3]);
void add_offsets_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                        const int offset[3]);
}  // namespace avx2

// From this many pixels on, the SSE4.1 and AVX2 remaps build a 65536-entry table of byte pairs.
inline constexpr int64_t kPairTablePixels = int64_t{1} << 18;

inline constexpr VariantTable<RemapKernel> kRemapVariants = make_variant_table<RemapKernel>(
    ref::remap_colour_8u_ac4,
    {{kSse41, sse41::remap_colour_8u_ac4}, {kAvx2, avx2::remap_colour_8u_ac4}});
inline constexpr VariantTable<MeanKernel> kMeanVariants = make_variant_table<MeanKernel>(
    ref::sum_rows_8u_ac4, {{kSse41, sse41::sum_rows_8u_ac4}, {kAvx2, avx2::sum_rows_8u_ac4}});
inline constexpr VariantTable<OffsetsKernel> kOffsetsVariants = make_variant_table<OffsetsKernel>(
    ref::add_offsets_8u_ac4,
    {{kSse41, sse41::add_offsets_8u_ac4}, {kAvx2, avx2::add_offsets_8u_ac4}});
inline constexpr VariantTable<NearWhiteKernel> kNearWhiteVariants =
    make_variant_table<NearWhiteKernel>(
        ref::near_white_sums_8u_ac4,
        {{kSse41, sse41::near_white_sums_8u_ac4}, {kAvx2, avx2::near_white_sums_8u_ac4}});
static_assert(kRemapVariants[kSsse3] == kRemapVariants[kSsse3Movbe]);

}  // namespace qor
