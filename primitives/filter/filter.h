// Neighbourhood filter primitives on 8-bit images: box (mean), Gaussian, sharpen and medians.
// Every destination pixel is computed from a window of source pixels around the same position;
// the caller provides valid source pixels in the margin the window needs.
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"

extern "C" {
// Mean of a width x height window placed by `anchor`, per channel (four channels). Fixed-point
// below an area of 8101, single precision above. src == dst is allowed and gives the
// out-of-place result. Checks: null, step, size, mask size, anchor.
IppStatus ippiFilterBox_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                               IppiSize roi, IppiSize mask, IppiPoint anchor);
// The same on one channel; out of place, 5 x 5 and 7 x 7 windows use their own factors.
IppStatus ippiFilterBox_8u_C1R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                               IppiSize roi, IppiSize mask, IppiPoint anchor);
// Gaussian over four channels: mask 33 (the (1 2 1) outer product, /16 ties to even) or 55.
// src == dst gives the out-of-place result. ippStsMaskSizeErr for other masks.
IppStatus ippiFilterGauss_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                 IppiSize roi, int mask);
// 3 x 3 sharpen over four channels: (17 c - window sum) / 8, ties to even, clamped.
IppStatus ippiFilterSharpen_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                   IppiSize roi);
// Square median of an odd width x odd height window placed by `anchor`, four channels.
IppStatus ippiFilterMedian_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                  IppiSize roi, IppiSize mask, IppiPoint anchor);
// One-dimensional and cross medians, computed in raster order: in place, every value sees the
// already filtered values to its left and above. Masks 31/51, 13/15, 33/55 respectively; the
// cross median filters blue, green and red and never writes the destination's alpha.
IppStatus ippiFilterMedianHoriz_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                       IppiSize roi, int mask);
IppStatus ippiFilterMedianVert_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                      IppiSize roi, int mask);
IppStatus ippiFilterMedianCross_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst,
                                        int dst_step, IppiSize roi, int mask);
}

namespace qor {
// The box filter of radius r over a canvas made from src, for operations that would otherwise
// copy a bordered image first. Canvas pixel (X, Y), 0 <= X < canvas.width and 0 <= Y <
// canvas.height, is src(clamp(X - origin.x), clamp(Y - origin.y)) (edges repeated); outside the
// canvas it is 0 when zero_outside, else that same nearest source pixel. dst pixel (x, y) is
// the mean of the (2r + 1) x (2r + 1) canvas window centred on (x, y), by the four-channel rule.
// ippStsMemAllocErr when work rows cannot be had.
IppStatus box_filter_canvas(const uint8_t* src, int src_step, IppiSize src_size, IppiSize canvas,
                            IppiPoint origin, bool zero_outside, uint8_t* dst, int dst_step,
                            IppiSize dst_size, int r);

// The square median of radius 1 or 2 of src surrounded by r repeated edge pixels, read without
// a bordered copy; dst_size at most the source's and dst never overlapping src.
// ippStsMaskSizeErr for other radii, ippStsMemAllocErr when work rows cannot be had.
IppStatus median_replicated(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst,
                            int dst_step, IppiSize dst_size, int r);
// One pass of the 3 x 3 Gaussian (mask 33) or of the sharpen over src surrounded by one repeated
// edge pixel, written to dst over the source's size (dst never overlaps src).
enum class Rows3Filter { kGauss, kSharpen };
IppStatus rows3_replicated(Rows3Filter filter, const uint8_t* src, int src_step, IppiSize size,
                           uint8_t* dst, int dst_step);
}  // namespace qor
