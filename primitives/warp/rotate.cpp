// Rotation by an angle and a shift, and the bounding box of a rotated rectangle. Right angles
// with integral shifts move whole pixels (a transposition or a reversal); every other rotation is
// the affine matrix warp.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "primitives/core/exact_math.h"
#include "primitives/core/pool.h"
#include "primitives/warp/warp.h"
#include "primitives/warp/warp_sample.h"
#include "primitives/warp/warp_variants.h"

namespace qor::ref {

void transpose_8u_c4(const uint8_t* src, std::ptrdiff_t src_dx, std::ptrdiff_t src_dy, uint8_t* dst,
                     int dst_step, IppiSize size) {
  for (int j = 0; j < size.height; ++j) {
    uint8_t* out = dst + static_cast<std::ptrdiff_t>(j) * dst_step;
    const uint8_t* in = src + j * src_dy;
    for (int i = 0; i < size.width; ++i)
      std::memcpy(out + 4 * i, in + i * src_dx, 4);
  }
}

}  // namespace qor::ref

namespace {

// angle - trunc(angle / 360) x 360, moved into [0, 360).
double normalise(double angle) {
  double a = angle - std::trunc(angle / 360.0) * 360.0;
  if (a < 0) a += 360.0;
  return a;
}

// The forward matrix of a turn by the normalised angle: right angles exactly.
void rotation_matrix(double a, double x_shift, double y_shift, double c[2][3]) {
  double c00, c01;
  if (a == 90) {
    c00 = 0, c01 = 1;
  } else if (a == 180) {
    c00 = -1, c01 = 0;
  } else if (a == 270) {
    c00 = 0, c01 = -1;
  } else {
    const double r = a / 180.0 * M_PI;
    c00 = qor::exact::cos(r), c01 = qor::exact::sin(r);
  }
  c[0][0] = c00, c[0][1] = c01, c[0][2] = x_shift;
  c[1][0] = -c01, c[1][1] = c00, c[1][2] = y_shift;
}

// A shift as an integer; beyond any image's reach it is held at +-2^40, which maps every pixel
// outside any rectangle just the same.
int64_t whole(double shift) {
  return static_cast<int64_t>(std::clamp(shift, -0x1p40, 0x1p40));
}

IppStatus rotate_exact(const uint8_t* src, IppiSize src_size, int src_step, IppiRect src_roi,
                       uint8_t* dst, int dst_step, IppiRect dst_roi, int quarter, double x_shift,
                       double y_shift) {
  if (IppStatus s = qor::warp::check_images(src, src_size, src_roi, dst, dst_roi); s != 0) return s;
  if (IppStatus s = qor::warp::clip_source_roi(src_size, &src_roi); s != 0) return s;
  const int64_t sx = whole(x_shift), sy = whole(y_shift);
  const int64_t x0 = src_roi.x, x1 = int64_t{src_roi.x} + src_roi.width - 1;
  const int64_t y0 = src_roi.y, y1 = int64_t{src_roi.y} + src_roi.height - 1;
  // Destination extent of the turned rectangle.
  int64_t lo_x, hi_x, lo_y, hi_y;
  if (quarter == 1) {  // (y + sx, -x + sy)
    lo_x = y0 + sx, hi_x = y1 + sx, lo_y = sy - x1, hi_y = sy - x0;
  } else if (quarter == 2) {  // (-x + sx, -y + sy)
    lo_x = sx - x1, hi_x = sx - x0, lo_y = sy - y1, hi_y = sy - y0;
  } else {  // (-y + sx, x + sy)
    lo_x = sx - y1, hi_x = sx - y0, lo_y = x0 + sy, hi_y = x1 + sy;
  }
  lo_x = std::max<int64_t>(lo_x, dst_roi.x);
  hi_x = std::min<int64_t>(hi_x, int64_t{dst_roi.x} + dst_roi.width - 1);
  lo_y = std::max<int64_t>(lo_y, dst_roi.y);
  hi_y = std::min<int64_t>(hi_y, int64_t{dst_roi.y} + dst_roi.height - 1);
  if (lo_x > hi_x || lo_y > hi_y) return ippStsWrongIntersectROI;

  const IppiSize size{static_cast<int>(hi_x - lo_x + 1), static_cast<int>(hi_y - lo_y + 1)};
  uint8_t* out = dst + static_cast<std::ptrdiff_t>(lo_y) * dst_step + lo_x * 4;
  auto source = [&](int64_t x, int64_t y) {
    return src + static_cast<std::ptrdiff_t>(y) * src_step + x * 4;
  };
  // Bands of destination rows, unless the destination overlaps the source.
  const bool overlap = qor::rows_overlap(src, src_size.height, src_step, dst,
                                         int64_t{dst_roi.y} + dst_roi.height, dst_step);
  const int64_t row_bytes = 4 * int64_t{size.width};
  const int bands = overlap ? 1 : qor::band_count(size.height, 2 * row_bytes);
  const qor::WarpKernels& kernels = qor::family_kernels(qor::kWarpKernels);
  if (quarter == 2) {
    // Row Y is source row sy - Y reversed: its pixels run from sx - hi_x up to sx - lo_x.
    qor::FlipRowKernel* reverse = kernels.flip_row;
    return qor::run_bands(size.height, bands, [&](int, int first, int end) {
      for (int j = first; j < end; ++j)
        reverse(source(sx - hi_x, sy - (lo_y + j)), out + static_cast<std::ptrdiff_t>(j) * dst_step,
                size.width);
    });
  }
  // Destination (X, Y) takes source (sy - Y, X - sx) at 90 and (Y - sy, sx - X) at 270.
  const uint8_t* first = quarter == 1 ? source(sy - lo_y, lo_x - sx) : source(lo_y - sy, sx - lo_x);
  const std::ptrdiff_t src_dx = quarter == 1 ? src_step : -std::ptrdiff_t{src_step};
  const std::ptrdiff_t src_dy = quarter == 1 ? -4 : 4;
  qor::TransposeKernel* transpose = kernels.transpose;
  // Bands of destination rows; destination row j starts at source pixel first + j src_dy.
  return qor::run_bands(size.height, bands, [&](int, int begin, int end) {
    transpose(first + begin * src_dy, src_dx, src_dy, out + std::ptrdiff_t{begin} * dst_step,
              dst_step, IppiSize{size.width, end - begin});
  });
}

}  // namespace

extern "C" IppStatus ippiRotateGetBound(IppiRect src_roi, double bound[2][2], double angle,
                                        double x_shift, double y_shift) {
  if (src_roi.x < 0 || src_roi.y < 0 || src_roi.width < 1 || src_roi.height < 1)
    return ippStsSizeErr;
  if (bound == nullptr) return ippStsNullPtrErr;
  double c[2][3];
  rotation_matrix(normalise(angle), x_shift, y_shift, c);
  const double x0 = src_roi.x, x1 = double(src_roi.x) + src_roi.width - 1;
  const double y0 = src_roi.y, y1 = double(src_roi.y) + src_roi.height - 1;
  const qor::warp::Point corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; ++i) {
    const qor::warp::Point p = qor::warp::map_affine(c, corners[i]);
    if (i == 0 || p.x < bound[0][0]) bound[0][0] = p.x;
    if (i == 0 || p.y < bound[0][1]) bound[0][1] = p.y;
    if (i == 0 || p.x > bound[1][0]) bound[1][0] = p.x;
    if (i == 0 || p.y > bound[1][1]) bound[1][1] = p.y;
  }
  return ippStsNoErr;
}

extern "C" IppStatus ippiRotateShift_8u_C4R(const uint8_t* src, IppiSize src_size, int src_step,
                                            IppiRect src_roi, uint8_t* dst, int dst_step,
                                            IppiRect dst_roi, double angle, double x_shift,
                                            double y_shift, unsigned interpolation) {
  if (!std::isfinite(angle)) return ippStsOutOfRangeErr;
  const double a = normalise(angle);
  const bool whole_shifts = std::isfinite(x_shift) && std::isfinite(y_shift) &&
                            std::floor(x_shift) == x_shift && std::floor(y_shift) == y_shift;
  if ((a == 90 || a == 180 || a == 270) && whole_shifts)
    return rotate_exact(src, src_size, src_step, src_roi, dst, dst_step, dst_roi,
                        static_cast<int>(a / 90), x_shift, y_shift);
  double c[2][3];
  rotation_matrix(a, x_shift, y_shift, c);
  return ippiWarpAffineMatrix_8u_C4R(src, src_size, src_step, src_roi, dst, dst_step, dst_roi, c,
                                     interpolation);
}
