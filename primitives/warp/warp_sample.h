// Shared pieces of the warp entry points: the image checks, the effective mode, the source
// clipping, and the nearest and cubic samplers (no caller of the library selects those two).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "primitives/core/ipp_types.h"
#include "primitives/warp/warp_geometry.h"

namespace qor::warp {

// Null pointers, then sizes and rectangles (negative origins, sides below 1).
IppStatus check_images(const uint8_t* src, IppiSize src_size, IppiRect src_roi, const uint8_t* dst,
                       IppiRect dst_roi);
// A one-pixel-wide or -high source takes nearest neighbour; cubic needs 4 x 4 samples.
int effective_mode(int mode, IppiSize src_size);
// ippStsWrongIntersectROI when the rectangle's origin is outside the image; else clips it.
IppStatus clip_source_roi(IppiSize src_size, IppiRect* roi);
// Writes `region` (destination coordinates) through the inverse of `forward`.
IppStatus warp_affine_region(const uint8_t* src, IppiSize src_size, int src_step, uint8_t* dst,
                             int dst_step, IppiRect dst_roi, const double forward[2][3],
                             const Polygon& region, int mode, bool smooth_edges);

// An axis position held to -1 .. size so its floor converts safely (NaN gives 0).
inline double held(double pos, int size) {
  if (!(pos > -1.0)) return pos < 0 ? -1.0 : 0.0;
  return pos < size ? pos : double(size);
}

inline void sample_nearest(const uint8_t* src, int src_step, IppiSize size, double xs, double ys,
                           uint8_t* out) {
  const int ix =
      std::clamp(static_cast<int>(std::floor(held(xs, size.width) + 0.5)), 0, size.width - 1);
  const int iy =
      std::clamp(static_cast<int>(std::floor(held(ys, size.height) + 0.5)), 0, size.height - 1);
  const uint8_t* p = src + static_cast<std::ptrdiff_t>(iy) * src_step + 4 * ix;
  for (int c = 0; c < 4; ++c)
    out[c] = p[c];
}

// Catmull-Rom weights of the taps at floor - 1 .. floor + 2 for the fraction t.
inline void cubic_weights(double t, double w[4]) {
  w[0] = ((-0.5 * t + 1.0) * t - 0.5) * t;
  w[1] = (1.5 * t - 2.5) * t * t + 1.0;
  w[2] = ((-1.5 * t + 2.0) * t + 0.5) * t;
  w[3] = (0.5 * t - 0.5) * t * t;
}

inline void sample_cubic(const uint8_t* src, int src_step, IppiSize size, double xs, double ys,
                         uint8_t* out) {
  const double hx = held(xs, size.width), hy = held(ys, size.height);
  const double fx = std::floor(hx), fy = std::floor(hy);
  double wx[4], wy[4];
  cubic_weights(hx - fx, wx);
  cubic_weights(hy - fy, wy);
  int cols[4], rows[4];
  for (int k = 0; k < 4; ++k) {
    cols[k] = std::clamp(static_cast<int>(fx) - 1 + k, 0, size.width - 1);
    rows[k] = std::clamp(static_cast<int>(fy) - 1 + k, 0, size.height - 1);
  }
  for (int c = 0; c < 4; ++c) {
    double sum = 0;
    for (int j = 0; j < 4; ++j) {
      const uint8_t* row = src + static_cast<std::ptrdiff_t>(rows[j]) * src_step;
      double line = 0;
      for (int k = 0; k < 4; ++k)
        line += row[4 * cols[k] + c] * wx[k];
      sum += line * wy[j];
    }
    const double v = sum + 0.5;
    out[c] = v <= 0 ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(v);
  }
}

}  // namespace qor::warp
