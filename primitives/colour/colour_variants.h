// Kernel types, per-level declarations and the family table of the colour-space primitives.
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

// clang-format off
#define QOR_COLOUR_DECLARATIONS                         \
  YCbCr420FromPackedKernel bgr_to_ycbcr420_8u_ac4p3;    \
  YCbCr420ToPackedKernel ycbcr420_to_bgr_8u_p3c4;       \
  GrayKernel rgb_to_gray_8u_ac4c1, rgb_to_gray_8u_ac4c4; \
  PixelKernel bgr_to_hls_8u_ac4, hls_to_rgb_8u_ac4;     \
  PixelKernel rgb_to_hsv_8u_ac4, hsv_to_rgb_8u_ac4
// clang-format on
namespace ref {
QOR_COLOUR_DECLARATIONS;
}  // namespace ref
QOR_DECLARE_PER_TARGET(QOR_COLOUR_DECLARATIONS)
#undef QOR_COLOUR_DECLARATIONS

// The colour kernels of one level.
struct ColourKernels {
  YCbCr420FromPackedKernel* bgr_to_ycbcr420;
  YCbCr420ToPackedKernel* ycbcr420_to_bgr;
  GrayKernel* rgb_to_gray;
  GrayKernel* rgb_to_gray_c4;  // the grey in bytes 0, 1, 2 of a four-channel pixel, 255 in byte 3
  PixelKernel* bgr_to_hls;
  PixelKernel* hls_to_rgb;
  PixelKernel* rgb_to_hsv;
  PixelKernel* hsv_to_rgb;
};
#define QOR_COLOUR_KERNELS(ns)                                                           \
  ColourKernels {                                                                        \
    ns::bgr_to_ycbcr420_8u_ac4p3, ns::ycbcr420_to_bgr_8u_p3c4, ns::rgb_to_gray_8u_ac4c1, \
        ns::rgb_to_gray_8u_ac4c4, ns::bgr_to_hls_8u_ac4, ns::hls_to_rgb_8u_ac4,          \
        ns::rgb_to_hsv_8u_ac4, ns::hsv_to_rgb_8u_ac4                                     \
  }
inline constexpr FamilyTable<ColourKernels> kColourKernels =
    make_family_table(QOR_COLOUR_KERNELS(ref), {QOR_FAMILY_LEVELS(QOR_COLOUR_KERNELS)});
#undef QOR_COLOUR_KERNELS

}  // namespace qor
