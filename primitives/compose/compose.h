// Porter-Duff composition of two four-channel 8-bit regions with 8-bit alpha, and the row loops
// of the frame layer (the silhouette of opaque pixels, the paint of the frame colour).
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/core/ipp_types.h"

extern "C" {

// The composition operation; A is the source on top, B the one below. Codes 0 to 5 take straight
// colour and give colour premultiplied by the result's coverage; 6 to 11 take premultiplied colour.
enum IppiAlphaType : int {
  ippAlphaOver = 0,
  ippAlphaIn = 1,
  ippAlphaOut = 2,
  ippAlphaATop = 3,
  ippAlphaXor = 4,
  ippAlphaPlus = 5,
  ippAlphaOverPremul = 6,
  ippAlphaInPremul = 7,
  ippAlphaOutPremul = 8,
  ippAlphaATopPremul = 9,
  ippAlphaXorPremul = 10,
  ippAlphaPlusPremul = 11,
};

// Composes A over/in/out/... B into dst, pixel by pixel; dst may be the same region as A or B.
// Null pointer: ippStsNullPtrErr; size below 1: ippStsSizeErr; operation outside 0..11:
// ippStsAlphaTypeErr. Steps are not validated.
IppStatus ippiAlphaComp_8u_C4R(const uint8_t* src_a, int src_a_step, const uint8_t* src_b,
                               int src_b_step, uint8_t* dst, int dst_step, IppiSize roi,
                               int alpha_type);
}

namespace qor {

// mask[x] = 255 in every row where pixel x's alpha is above 50; other mask bytes keep their
// values. Regions of roi.width x roi.height (empty ones do nothing); never fails.
void frame_silhouette(const uint8_t* pixels, std::ptrdiff_t step, uint8_t* mask,
                      std::ptrdiff_t mask_step, IppiSize roi);
// Pixels whose soft mask byte m is not 0 become colour (0x00RRGGBB) with alpha
// (alpha x m) / 255 in 32-bit signed arithmetic, truncated, its low byte kept; the others keep
// their values. Never fails.
void frame_paint(const uint8_t* soft, std::ptrdiff_t soft_step, uint8_t* pixels,
                 std::ptrdiff_t step, IppiSize roi, uint32_t colour, int32_t alpha);

}  // namespace qor
