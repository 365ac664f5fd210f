// Types shared by every primitive: status codes, region sizes, points and rectangles.
#pragma once

#include <cstdint>

extern "C" {

// Negative: error; 0: success; positive: warning (the result is usable).
typedef int IppStatus;

enum : int {
  ippStsNoErr = 0,
  ippStsNoOperation = 1,
  ippStsAffineQuadChanged = 23,
  ippStsWrongIntersectROI = 29,
  ippStsWrongIntersectQuad = 30,
  ippStsDoubleSize = 35,
  ippStsNoAntialiasing = 46,
  ippStsErr = -2,
  ippStsSizeErr = -6,
  ippStsNullPtrErr = -8,
  ippStsMemAllocErr = -9,
  ippStsOutOfRangeErr = -11,
  ippStsStepErr = -14,
  ippStsMirrorFlipErr = -21,
  ippStsInterpolationErr = -22,
  ippStsResizeFactorErr = -23,
  ippStsMaskSizeErr = -33,
  ippStsAnchorErr = -34,
  ippStsStrideErr = -37,
  ippStsAlphaTypeErr = -50,
  ippStsNumChannelsErr = -53,
  ippStsCoeffErr = -56,
  ippStsRectErr = -57,
  ippStsQuadErr = -58,
  ippStsUnknownStatusCodeErr = -216,
  ippStsBorderErr = -225,
};

struct IppiSize {
  int width;
  int height;
};

struct IppiPoint {
  int x;
  int y;
};

struct IppiRect {
  int x;
  int y;
  int width;
  int height;
};

// Fixed masks: 10 x width + height.
enum IppiMaskSize : int {
  ippMskSize1x3 = 13,
  ippMskSize1x5 = 15,
  ippMskSize3x1 = 31,
  ippMskSize3x3 = 33,
  ippMskSize5x1 = 51,
  ippMskSize5x5 = 55,
};

}  // extern "C"
