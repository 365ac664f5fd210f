// Kernel type, per-ISA declarations and variant table of the alpha composition. Kernels receive
// checked arguments (operation 0..11); dst is either disjoint from A and B or the same region as
// one of them, so each pixel's inputs are read before it is written.
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"
#include "primitives/core/variants.h"

namespace qor {

using AlphaCompKernel = void(const uint8_t* src_a, int src_a_step, const uint8_t* src_b,
                             int src_b_step, uint8_t* dst, int dst_step, IppiSize roi, int op);

namespace ref {
void alpha_comp_8u_c4(const uint8_t* src_a, int src_a_step, const uint8_t* src_b, int src_b_step,
                      uint8_t* dst, int dst_step, IppiSize roi, int op);
}  // namespace ref
namespace sse41 {
void alpha_comp_8u_c4(const uint8_t* src_a, int src_a_step, const uint8_t* src_b, int src_b_step,
                      uint8_t* dst, int dst_step, IppiSize roi, int op);
}  // namespace sse41
namespace avx2 {
void alpha_comp_8u_c4(const uint8_t* src_a, int src_a_step, const uint8_t* src_b, int src_b_step,
                      uint8_t* dst, int dst_step, IppiSize roi, int op);
}  // namespace avx2

inline constexpr VariantTable<AlphaCompKernel> kAlphaCompVariants =
    make_variant_table<AlphaCompKernel>(ref::alpha_comp_8u_c4, {{kSse41, sse41::alpha_comp_8u_c4},
                                                                {kAvx2, avx2::alpha_comp_8u_c4}});
static_assert(kAlphaCompVariants[kSsse3] == kAlphaCompVariants[kSsse3Movbe]);

}  // namespace qor
