// Grey-level morphology on four-channel 8-bit images: 3 x 3 dilation (maximum) and erosion
// (minimum), and opening, closing and gradient with a structuring element held in a state.
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"

extern "C" {
// 3 x 3 maximum / minimum per channel. The source needs one valid pixel around the region.
// Equal pointers and steps run in place. Checks: null, step below 1, size below 1, then a
// source step below width x 4 + 8 or a destination step below width x 4 (ippStsStrideErr).
IppStatus ippiDilate3x3_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                               IppiSize roi);
IppStatus ippiErode3x3_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                              IppiSize roi);
// The same over blue, green and red; the destination's alpha bytes are never written.
IppStatus ippiDilate3x3_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                IppiSize roi);
IppStatus ippiErode3x3_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                               IppiSize roi);
// In place; the step must hold the row and one pixel either side (width x 4 + 8).
IppStatus ippiDilate3x3_8u_C4IR(uint8_t* image, int step, IppiSize roi);

struct IppiMorphAdvState;
// Creates a state for regions up to roi.width wide: the mask (width x height bytes, non-zero
// marks a member) placed by its anchor, and its reflection for the second stage. Null state
// pointer or mask: ippStsNullPtrErr; empty region: ippStsSizeErr; empty mask: ippStsMaskSizeErr;
// anchor outside the mask: ippStsAnchorErr; no memory: ippStsMemAllocErr.
IppStatus ippiMorphAdvInit_8u_C4R(IppiMorphAdvState** state, IppiSize roi, const uint8_t* mask,
                                  IppiSize mask_size, IppiPoint anchor);
// Frees a state; null gives ippStsNullPtrErr.
IppStatus ippiMorphAdvFree(IppiMorphAdvState* state);
// Opening (erosion, then dilation), closing (dilation, then erosion) and gradient (dilation
// minus erosion, negative results 0, alpha included). Border type (low four bits): 1 treats the
// region as the whole image (edge pixels replicated outward); 6 reads the pixels around the
// region in memory, which for the two-stage forms must hold twice the element's reach.
IppStatus ippiMorphOpenBorder_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                     IppiSize roi, int border, IppiMorphAdvState* state);
IppStatus ippiMorphCloseBorder_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                      IppiSize roi, int border, IppiMorphAdvState* state);
IppStatus ippiMorphGradientBorder_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst,
                                         int dst_step, IppiSize roi, int border,
                                         IppiMorphAdvState* state);
}
