// Plane rotation about the origin followed by a shift. Sample (x, y) is the integer point (x, y);
// quarter and half turns with integral shifts move samples exactly, every other angle maps each
// covered destination point back into the source and interpolates.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/image/plane_kernels.h"
#include "primitives/core/exact_math.h"

namespace zq {
namespace ref {

void turn(const uint8_t* src, std::ptrdiff_t x_stride, std::ptrdiff_t y_stride, uint8_t* dst,
          std::ptrdiff_t dst_step, int width, int height) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = src + y * y_stride;
    uint8_t* out = dst + y * dst_step;
    for (int x = 0; x < width; ++x)
      out[x] = in[x * x_stride];
  }
}

}  // namespace ref

namespace {

constexpr double kPi = 3.14159265358979323846;
// Shifts beyond this cannot bring any sample of a plane of int-sized extent into view.
constexpr double kShiftLimit = 1e12;
// Points within this distance (in source samples) of the source rectangle count as inside, so
// that a rectangle edge passing exactly through a destination point keeps it.
constexpr double kEdgeTolerance = 1e-7;

struct Matrix {
  double c00, c01, c10, c11;
};

// The rotation of angle degrees normalised to [0, 360); quarter turns exact.
Matrix rotation(double normalised) {
  if (normalised == 90.0) return {0, 1, -1, 0};
  if (normalised == 180.0) return {-1, 0, 0, -1};
  if (normalised == 270.0) return {0, -1, 1, 0};
  const double r = normalised / 180.0 * kPi;
  return {qor::exact::cos(r), qor::exact::sin(r), -qor::exact::sin(r), qor::exact::cos(r)};
}

// Quarter and half turns with integral shifts: each covered destination sample receives the
// source sample that lands on it.
int rotate_exact(const PlaneKernels& k, const uint8_t* src, int src_step, ZQRect rect, uint8_t* dst,
                 int dst_step, ZQRect dst_rect, const Matrix& m, int64_t x_shift, int64_t y_shift) {
  // Image of the rectangle's corner points; the matrix entries are 0 and +-1.
  const int64_t x0 = rect.x, x1 = int64_t{rect.x} + rect.width - 1;
  const int64_t y0 = rect.y, y1 = int64_t{rect.y} + rect.height - 1;
  const auto map_x = [&](int64_t x, int64_t y) {
    return static_cast<int64_t>(m.c00) * x + static_cast<int64_t>(m.c01) * y + x_shift;
  };
  const auto map_y = [&](int64_t x, int64_t y) {
    return static_cast<int64_t>(m.c10) * x + static_cast<int64_t>(m.c11) * y + y_shift;
  };
  const int64_t lo_x = std::max<int64_t>(std::min(map_x(x0, y0), map_x(x1, y1)), dst_rect.x);
  const int64_t hi_x = std::min<int64_t>(std::max(map_x(x0, y0), map_x(x1, y1)),
                                         int64_t{dst_rect.x} + dst_rect.width - 1);
  const int64_t lo_y = std::max<int64_t>(std::min(map_y(x0, y0), map_y(x1, y1)), dst_rect.y);
  const int64_t hi_y = std::min<int64_t>(std::max(map_y(x0, y0), map_y(x1, y1)),
                                         int64_t{dst_rect.y} + dst_rect.height - 1);
  if (lo_x > hi_x || lo_y > hi_y) return ZQ_STS_NOTHING_WRITTEN;

  // Inverse of the integer rotation is its transpose: x = c00 X' + c10 Y', y = c01 X' + c11 Y'
  // with X' = X - x_shift, Y' = Y - y_shift.
  const int64_t sx = static_cast<int64_t>(m.c00) * (lo_x - x_shift) +
                     static_cast<int64_t>(m.c10) * (lo_y - y_shift);
  const int64_t sy = static_cast<int64_t>(m.c01) * (lo_x - x_shift) +
                     static_cast<int64_t>(m.c11) * (lo_y - y_shift);
  const std::ptrdiff_t x_stride =
      static_cast<std::ptrdiff_t>(m.c00) + static_cast<std::ptrdiff_t>(m.c01) * src_step;
  const std::ptrdiff_t y_stride =
      static_cast<std::ptrdiff_t>(m.c10) + static_cast<std::ptrdiff_t>(m.c11) * src_step;
  k.turn(src + static_cast<std::ptrdiff_t>(sy) * src_step + sx, x_stride, y_stride,
         dst + static_cast<std::ptrdiff_t>(lo_y) * dst_step + lo_x, dst_step,
         static_cast<int>(hi_x - lo_x + 1), static_cast<int>(hi_y - lo_y + 1));
  return ZQ_STS_OK;
}

// Narrows [lo, hi] to the X where a * X + b lies within [min, max].
void limit(double a, double b, double min, double max, double& lo, double& hi) {
  if (a == 0.0) {
    if (b < min || b > max) hi = lo - 1;
    return;
  }
  double from = (min - b) / a, to = (max - b) / a;
  if (a < 0) std::swap(from, to);
  lo = std::max(lo, from);
  hi = std::min(hi, to);
}

// Linear: the integer point below-left and its neighbours, weighted by the fractions; the last
// column and row are taken whole from the neighbour before them.
uint8_t sample_linear(const uint8_t* src, int src_step, ZQSize size, double xs, double ys) {
  int ix = static_cast<int>(xs + 1e-7), iy = static_cast<int>(ys + 1e-7);
  double fx = xs - ix, fy = ys - iy;
  if (ix >= size.width - 1) {
    ix = size.width - 2;
    fx = 1.0;
  }
  if (iy >= size.height - 1) {
    iy = size.height - 2;
    fy = 1.0;
  }
  const uint8_t* p = src + static_cast<std::ptrdiff_t>(iy) * src_step + ix;
  const double top = p[0] + (p[1] - p[0]) * fx;
  const double bottom = p[src_step] + (p[src_step + 1] - p[src_step]) * fx;
  return static_cast<uint8_t>(top + (bottom - top) * fy + 0.5);
}

int rotate_general(const uint8_t* src, ZQSize size, int src_step, ZQRect rect, uint8_t* dst,
                   int dst_step, ZQRect dst_rect, const Matrix& m, double x_shift, double y_shift,
                   int interpolation) {
  // Interpolation needs a neighbour in both directions.
  if (rect.width < 2 || rect.height < 2) return ZQ_STS_RECT;
  // Inverse of the rotation (determinant 1): xs = c11 (X - xShift) - c01 (Y - yShift),
  // ys = -c10 (X - xShift) + c00 (Y - yShift).
  const double a00 = m.c11, a01 = -m.c01, a02 = -(m.c11 * x_shift) + m.c01 * y_shift;
  const double a10 = -m.c10, a11 = m.c00, a12 = m.c10 * x_shift - m.c00 * y_shift;
  const double x_min = rect.x - kEdgeTolerance, x_max = rect.x + rect.width - 1 + kEdgeTolerance;
  const double y_min = rect.y - kEdgeTolerance, y_max = rect.y + rect.height - 1 + kEdgeTolerance;

  bool wrote = false;
  for (int y = dst_rect.y; y < dst_rect.y + dst_rect.height; ++y) {
    double lo = dst_rect.x, hi = dst_rect.x + dst_rect.width - 1.0;
    limit(a00, a01 * y + a02, x_min, x_max, lo, hi);
    limit(a10, a11 * y + a12, y_min, y_max, lo, hi);
    if (lo > hi) continue;
    const int from = static_cast<int>(std::ceil(lo)), to = static_cast<int>(std::floor(hi));
    uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * dst_step;
    for (int x = from; x <= to; ++x) {
      const double xs = a00 * x + a01 * y + a02;
      const double ys = a10 * x + a11 * y + a12;
      if (interpolation == ZQ_INTERP_NEAREST) {
        const int ix =
            std::clamp(static_cast<int>(std::floor(xs + 0.5)), rect.x, rect.x + rect.width - 1);
        const int iy =
            std::clamp(static_cast<int>(std::floor(ys + 0.5)), rect.y, rect.y + rect.height - 1);
        out[x] = src[static_cast<std::ptrdiff_t>(iy) * src_step + ix];
      } else {
        out[x] = sample_linear(src, src_step, size, xs, ys);
      }
    }
    wrote = wrote || from <= to;
  }
  return wrote ? ZQ_STS_OK : ZQ_STS_NOTHING_WRITTEN;
}

}  // namespace

int plane_rotate(const PlaneKernels& k, const uint8_t* src, ZQSize src_size, int src_step,
                 ZQRect rect, uint8_t* dst, int dst_step, ZQRect dst_rect, double angle,
                 double x_shift, double y_shift, int interpolation) noexcept {
  if (!std::isfinite(angle) || !std::isfinite(x_shift) || !std::isfinite(y_shift) ||
      std::fabs(x_shift) > kShiftLimit || std::fabs(y_shift) > kShiftLimit)
    return ZQ_STS_OUT_OF_RANGE;
  if (src_size.width < 1 || src_size.height < 1 || rect.x < 0 || rect.y < 0 || rect.width < 1 ||
      rect.height < 1 || dst_rect.x < 0 || dst_rect.y < 0 || dst_rect.width < 1 ||
      dst_rect.height < 1)
    return ZQ_STS_SIZE;
  if (src_step < 1 || dst_step < 1) return ZQ_STS_STEP;
  if (interpolation != ZQ_INTERP_NEAREST && interpolation != ZQ_INTERP_LINEAR)
    return ZQ_STS_INTERPOLATION;
  if (rect.x >= src_size.width || rect.y >= src_size.height) return ZQ_STS_SIZE;
  rect.width = std::min(rect.width, src_size.width - rect.x);
  rect.height = std::min(rect.height, src_size.height - rect.y);
  // The destination rectangle's far edges must stay within int.
  if (int64_t{dst_rect.x} + dst_rect.width > INT32_MAX ||
      int64_t{dst_rect.y} + dst_rect.height > INT32_MAX)
    return ZQ_STS_SIZE;

  double normalised = angle - std::trunc(angle / 360.0) * 360.0;
  if (normalised < 0) normalised += 360.0;
  const Matrix m = rotation(normalised);
  const bool quarter = normalised == 90.0 || normalised == 180.0 || normalised == 270.0;
  if (quarter && x_shift == std::trunc(x_shift) && y_shift == std::trunc(y_shift))
    return rotate_exact(k, src, src_step, rect, dst, dst_step, dst_rect, m,
                        static_cast<int64_t>(x_shift), static_cast<int64_t>(y_shift));
  return rotate_general(src, src_size, src_step, rect, dst, dst_step, dst_rect, m, x_shift, y_shift,
                        interpolation);
}

}  // namespace zq
