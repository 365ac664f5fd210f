// Kernel types, per-ISA declarations and variant tables of the colour-space primitives.
// Kernels receive checked arguments and the full ROI; the 4:2:0 kernels convert its even part.
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"
#include "primitives/core/variants.h"

namespace qor {

using YCbCr420FromPackedKernel = void(const uint8_t* src, int src_step, uint8_t* const dst[3],
                                      const int dst_step[3], IppiSize roi);
using YCbCr420ToPackedKernel = void(const uint8_t* const src[3], const int src_step[3],
                                    uint8_t* dst, int dst_step, IppiSize roi, uint8_t alpha);
using GrayKernel = void(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi);
// Per-pixel four-channel conversions that leave byte 3 of the destination alone.
using PixelKernel = void(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                         IppiSize roi);

#define QOR_COLOUR_KERNELS                                                                       \
  void bgr_to_ycbcr420_8u_ac4p3(const uint8_t* src, int src_step, uint8_t* const dst[3],         \
                                const int dst_step[3], IppiSize roi);                            \
  void ycbcr420_to_bgr_8u_p3c4(const uint8_t* const src[3], const int src_step[3], uint8_t* dst, \
                               int dst_step, IppiSize roi, uint8_t alpha);                       \
  void rgb_to_gray_8u_ac4c1(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,        \
                            IppiSize roi);                                                       \
  void bgr_to_hls_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,           \
                         IppiSize roi);                                                          \
  void hls_to_rgb_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,           \
                         IppiSize roi);                                                          \
  void rgb_to_hsv_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,           \
                         IppiSize roi);                                                          \
  void hsv_to_rgb_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,           \
                         IppiSize roi);

namespace ref {
QOR_COLOUR_KERNELS
}  // namespace ref
namespace sse41 {
QOR_COLOUR_KERNELS
}  // namespace sse41
namespace avx2 {
QOR_COLOUR_KERNELS
}  // namespace avx2
#undef QOR_COLOUR_KERNELS

inline constexpr VariantTable<YCbCr420FromPackedKernel> kBGRToYCbCr420Variants =
    make_variant_table<YCbCr420FromPackedKernel>(
        ref::bgr_to_ycbcr420_8u_ac4p3,
        {{kSse41, sse41::bgr_to_ycbcr420_8u_ac4p3}, {kAvx2, avx2::bgr_to_ycbcr420_8u_ac4p3}});
inline constexpr VariantTable<YCbCr420ToPackedKernel> kYCbCr420ToBGRVariants =
    make_variant_table<YCbCr420ToPackedKernel>(
        ref::ycbcr420_to_bgr_8u_p3c4,
        {{kSse41, sse41::ycbcr420_to_bgr_8u_p3c4}, {kAvx2, avx2::ycbcr420_to_bgr_8u_p3c4}});
inline constexpr VariantTable<GrayKernel> kRGBToGrayVariants = make_variant_table<GrayKernel>(
    ref::rgb_to_gray_8u_ac4c1,
    {{kSse41, sse41::rgb_to_gray_8u_ac4c1}, {kAvx2, avx2::rgb_to_gray_8u_ac4c1}});
inline constexpr VariantTable<PixelKernel> kBGRToHLSVariants = make_variant_table<PixelKernel>(
    ref::bgr_to_hls_8u_ac4, {{kSse41, sse41::bgr_to_hls_8u_ac4}, {kAvx2, avx2::bgr_to_hls_8u_ac4}});
inline constexpr VariantTable<PixelKernel> kHLSToRGBVariants = make_variant_table<PixelKernel>(
    ref::hls_to_rgb_8u_ac4, {{kSse41, sse41::hls_to_rgb_8u_ac4}, {kAvx2, avx2::hls_to_rgb_8u_ac4}});
inline constexpr VariantTable<PixelKernel> kRGBToHSVVariants = make_variant_table<PixelKernel>(
    ref::rgb_to_hsv_8u_ac4, {{kSse41, sse41::rgb_to_hsv_8u_ac4}, {kAvx2, avx2::rgb_to_hsv_8u_ac4}});
inline constexpr VariantTable<PixelKernel> kHSVToRGBVariants = make_variant_table<PixelKernel>(
    ref::hsv_to_rgb_8u_ac4, {{kSse41, sse41::hsv_to_rgb_8u_ac4}, {kAvx2, avx2::hsv_to_rgb_8u_ac4}});
static_assert(kRGBToGrayVariants[kSsse3] == kRGBToGrayVariants[kSsse3Movbe]);

}  // namespace qor
