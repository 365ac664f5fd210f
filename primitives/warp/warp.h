// Warps, rotation and mirror of four-channel 8-bit images.
//
// Pixel model: pixel (x, y) is the integer point (x, y) (not its centre); a region
// {x, y, w, h} spans the points x .. x + w - 1 and y .. y + h - 1. A forward matrix maps source
// points to destination points: x' = c[0][0] x + c[0][1] y + c[0][2],
// y' = c[1][0] x + c[1][1] y + c[1][2]. The warps write only the destination pixels that the
// mapped source region covers (boundary points included); every other byte keeps its value.
//
// Right-angle rotation (ippiRotateShift_8u_C4R with the angle, normalised to [0, 360), exactly
// 90, 180 or 270 and both shifts integral) moves whole pixels, no interpolation. With shifts
// (sx, sy), source pixel (x, y) lands on destination pixel:
//     90:  (y + sx, -x + sy)        so destination (X, Y) takes source (sy - Y, X - sx)
//     180: (-x + sx, -y + sy)       so destination (X, Y) takes source (sx - X, sy - Y)
//     270: (-y + sx, x + sy)        so destination (X, Y) takes source (Y - sy, sx - X)
// and only destination pixels inside the destination rectangle whose source pixel lies in the
// (clipped) source rectangle are written. Rotating a whole W x H image by 90 with shifts
// (0, W - 1) gives an H x W image whose row Y is source column W - 1 - Y read from row 0 down
// (destination (X, Y) = source (W - 1 - Y, X)); by 270 with shifts (H - 1, 0), destination
// (X, Y) = source (Y, H - 1 - X). Positive angles turn a point right of the origin toward row 0.
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"

extern "C" {

// Interpolation modes of the warps (low bits of the code) and the one flag they accept.
enum : unsigned {
  kWarpInterpNearest = 1,
  kWarpInterpLinear = 2,
  kWarpInterpCubic = 4,
  kWarpInterpCubic2 = 6,
  kWarpInterpEdgeSmooth = 0x80000000u,
};

// Warps src by the forward matrix into dst (linear with 0x80000002: edges smoothed).
// Statuses in check order: ippStsNullPtrErr, ippStsSizeErr, ippStsInterpolationErr,
// ippStsCoeffErr (singular or non-finite matrix), ippStsWrongIntersectROI, ippStsRectErr
// (clipped source narrower or lower than 2), ippStsCoeffErr (mapped outline not convex),
// ippStsWrongIntersectQuad (misses the destination rectangle).
IppStatus ippiWarpAffineMatrix_8u_C4R(const uint8_t* src, IppiSize src_size, int src_step,
                                      IppiRect src_roi, uint8_t* dst, int dst_step,
                                      IppiRect dst_roi, const double coeffs[2][3],
                                      unsigned interpolation);

// Affine warp carrying source vertices 0, 1, 2 onto destination vertices 0, 1, 2. A vertex 3
// that the affine map does not carry onto the destination's gives ippStsAffineQuadChanged (the
// warp still runs). Non-convex, degenerate or non-finite quadrangles: ippStsQuadErr.
IppStatus ippiWarpAffineQuads_8u_C4R(const uint8_t* src, IppiSize src_size, int src_step,
                                     IppiRect src_roi, const double src_quad[4][2], uint8_t* dst,
                                     int dst_step, IppiRect dst_roi, const double dst_quad[4][2],
                                     unsigned interpolation);

// Projective warp carrying all four source vertices onto the destination vertices. Steps below
// 1 give ippStsStepErr.
IppStatus ippiWarpPerspectiveQuads_8u_C4R(const uint8_t* src, IppiSize src_size, int src_step,
                                          IppiRect src_roi, const double src_quad[4][2],
                                          uint8_t* dst, int dst_step, IppiRect dst_roi,
                                          const double dst_quad[4][2], unsigned interpolation);

// Bounding box {minX, minY, maxX, maxY} of the rectangle's corner pixels turned by angle
// (degrees) and shifted. ippStsSizeErr, ippStsNullPtrErr (no bound). A non-finite angle gives a
// non-finite box.
IppStatus ippiRotateGetBound(IppiRect src_roi, double bound[2][2], double angle, double x_shift,
                             double y_shift);

// Rotation by angle (degrees) and shift; right angles with integral shifts move pixels exactly
// (see above), every other angle runs the matrix warp. ippStsOutOfRangeErr for a non-finite
// angle, then the checks of the path taken.
IppStatus ippiRotateShift_8u_C4R(const uint8_t* src, IppiSize src_size, int src_step,
                                 IppiRect src_roi, uint8_t* dst, int dst_step, IppiRect dst_roi,
                                 double angle, double x_shift, double y_shift,
                                 unsigned interpolation);

// Mirror: axis 0 reverses the row order, 1 each row, 2 both. src == dst with equal steps works
// in place. ippStsNullPtrErr, ippStsSizeErr, ippStsMirrorFlipErr, ippStsSizeErr (fewer than two
// rows or columns to swap along the axis).
IppStatus ippiFlip_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                          IppiSize size, int axis);
}
