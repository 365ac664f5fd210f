// Kernel types, per-ISA declarations and variant tables of the copy and border primitives.
// Kernels receive checked arguments; src and dst never overlap.
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"
#include "primitives/core/variants.h"

namespace qor {

using CopyKernel = void(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                        IppiSize size);
// Fills `count` pixels at dst with the 4-byte value.
using FillKernel = void(uint8_t* dst, int count, uint32_t value);

namespace ref {
void copy_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize size);
void fill_8u_c4(uint8_t* dst, int count, uint32_t value);
}  // namespace ref
namespace sse2 {
void copy_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize size);
void fill_8u_c4(uint8_t* dst, int count, uint32_t value);
}  // namespace sse2
namespace avx2 {
void copy_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize size);
void fill_8u_c4(uint8_t* dst, int count, uint32_t value);
}  // namespace avx2

// SSE2 is every x86-64's baseline; its kernels take the first level above the reference.
inline constexpr VariantTable<CopyKernel> kCopyVariants = make_variant_table<CopyKernel>(
    ref::copy_8u_c4, {{kSse3, sse2::copy_8u_c4}, {kAvx2, avx2::copy_8u_c4}});
inline constexpr VariantTable<FillKernel> kFillVariants = make_variant_table<FillKernel>(
    ref::fill_8u_c4, {{kSse3, sse2::fill_8u_c4}, {kAvx2, avx2::fill_8u_c4}});
static_assert(kCopyVariants[kSsse3] == kCopyVariants[kSsse3Movbe]);

// Copies above this many bytes bypass the cache (non-temporal stores and a fence).
inline constexpr std::int64_t kStreamingCopyBytes = 1048576;

}  // namespace qor

namespace qor {

using ReplicateBorderKernel = void(const uint8_t* src, int src_step, IppiSize src_size,
                                   uint8_t* dst, int dst_step, IppiSize dst_size, int top,
                                   int left);
using ReplicateBorderInPlaceKernel = void(uint8_t* image, int step, IppiSize src_size,
                                          IppiSize dst_size, int top, int left);
using ConstBorderKernel = void(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst,
                               int dst_step, IppiSize dst_size, int top, int left, uint32_t value);

// One border algorithm, built on the copy and fill kernels of each level.
template <CopyKernel* Copy, FillKernel* Fill>
struct BorderKernels {
  static void replicate(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst,
                        int dst_step, IppiSize dst_size, int top, int left);
  static void replicate_in_place(uint8_t* image, int step, IppiSize src_size, IppiSize dst_size,
                                 int top, int left);
  static void constant(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst,
                       int dst_step, IppiSize dst_size, int top, int left, uint32_t value);
};

using RefBorder = BorderKernels<ref::copy_8u_c4, ref::fill_8u_c4>;
using Sse2Border = BorderKernels<sse2::copy_8u_c4, sse2::fill_8u_c4>;
using Avx2Border = BorderKernels<avx2::copy_8u_c4, avx2::fill_8u_c4>;

extern template struct BorderKernels<ref::copy_8u_c4, ref::fill_8u_c4>;
extern template struct BorderKernels<sse2::copy_8u_c4, sse2::fill_8u_c4>;
extern template struct BorderKernels<avx2::copy_8u_c4, avx2::fill_8u_c4>;

inline constexpr VariantTable<ReplicateBorderKernel> kReplicateBorderVariants =
    make_variant_table<ReplicateBorderKernel>(
        RefBorder::replicate, {{kSse3, Sse2Border::replicate}, {kAvx2, Avx2Border::replicate}});
inline constexpr VariantTable<ReplicateBorderInPlaceKernel> kReplicateBorderInPlaceVariants =
    make_variant_table<ReplicateBorderInPlaceKernel>(
        RefBorder::replicate_in_place,
        {{kSse3, Sse2Border::replicate_in_place}, {kAvx2, Avx2Border::replicate_in_place}});
inline constexpr VariantTable<ConstBorderKernel> kConstBorderVariants =
    make_variant_table<ConstBorderKernel>(
        RefBorder::constant, {{kSse3, Sse2Border::constant}, {kAvx2, Avx2Border::constant}});

}  // namespace qor
