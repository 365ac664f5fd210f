// Colour-space primitives on 8-bit pixels: packed four-channel to planar YCbCr 4:2:0 and back,
// four-channel to grey, and four-channel to and from HLS and HSV. Each name states the channel
// order it assumes (BGR: byte 0 is blue; RGB: byte 0 is red).
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"

extern "C" {
// Packed pixels (byte 3 unread) to Y, Cb, Cr planes; Cb and Cr hold one sample per 2 x 2 block.
// Null source, plane array, step array or plane: ippStsNullPtrErr; width or height below 2:
// ippStsSizeErr; an odd width or height converts the even part and returns ippStsDoubleSize.
// The source step may be negative.
IppStatus ippiBGRToYCbCr420_8u_AC4P3R(const uint8_t* src, int src_step, uint8_t* const dst[3],
                                      const int dst_step[3], IppiSize roi);
// Y, Cb, Cr planes to packed pixels with byte 3 set to alpha. Null plane or step array or
// destination: ippStsNullPtrErr; size below 1: ippStsSizeErr; then a null plane:
// ippStsNullPtrErr; an odd width or height: the even part and ippStsDoubleSize. The destination
// step may be negative.
IppStatus ippiYCbCr420ToBGR_8u_P3C4R(const uint8_t* const src[3], const int src_step[3],
                                     uint8_t* dst, int dst_step, IppiSize roi, uint8_t alpha);
// Grey = 0.299 byte 0 + 0.587 byte 1 + 0.114 byte 2 in 1/32768 units, rounded.
IppStatus ippiRGBToGray_8u_AC4C1R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                  IppiSize roi);
// Blue, green, red (bytes 0, 1, 2) to hue, lightness, saturation; byte 3 untouched. A step
// below 1: ippStsStepErr.
IppStatus ippiBGRToHLS_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                               IppiSize roi);
// Hue, lightness, saturation to red, green, blue (bytes 0, 1, 2); byte 3 untouched.
IppStatus ippiHLSToRGB_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                               IppiSize roi);
// Red, green, blue (bytes 0, 1, 2) to hue, saturation, value; byte 3 untouched.
IppStatus ippiRGBToHSV_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                               IppiSize roi);
// Hue, saturation, value to red, green, blue (bytes 0, 1, 2); byte 3 untouched.
IppStatus ippiHSVToRGB_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                               IppiSize roi);
}

namespace qor {

// Grey as ippiRGBToGray_8u_AC4C1R, written as four-channel pixels: the grey in bytes 0, 1, 2 and
// 255 in byte 3, over a region of checked, positive size. src and dst do not overlap.
void rgb_to_gray_8u_ac4c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                          IppiSize roi);

}  // namespace qor
