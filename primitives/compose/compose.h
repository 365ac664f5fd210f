// Porter-Duff composition of two four-channel 8-bit regions with 8-bit alpha.
#pragma once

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
