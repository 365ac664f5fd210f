// Projective warp between two quadrangles. The destination quadrangle, limited to the
// destination rectangle, is rasterised; each pixel is mapped back by the inverse transform,
// whose numerators and denominator advance incrementally along the row. When the source
// quadrangle reaches outside the source rectangle only pixels that map inside it are written.
#include <cmath>

#include "primitives/core/pool.h"
#include "primitives/warp/warp.h"
#include "primitives/warp/warp_geometry.h"
#include "primitives/warp/warp_sample.h"
#include "primitives/warp/warp_variants.h"

namespace qor {
namespace ref {
namespace {

// A null window accepts every position; the bounds are inclusive, and a NaN position fails every
// comparison and is skipped.
inline bool in_window(const SourceWindow* window, double xs, double ys) {
  return window == nullptr ||
         (xs >= window->x0 && xs <= window->x1 && ys >= window->y0 && ys <= window->y1);
}

// The loop every perspective row kernel shares: advance the numerators and denominator, divide,
// test the window, and hand the position and the pixel's four output bytes to sample.
template <typename Sample>
void perspective_row(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst, int count,
                     const PerspectiveRow& row, const SourceWindow* window, Sample sample) {
  double nx = row.nx, ny = row.ny, d = row.d;
  for (int i = 0; i < count; ++i, nx += row.dnx, ny += row.dny, d += row.dd) {
    // The projective map of the destination pixel, e.g. nx = 30, ny = 12, d = 2 gives source (15,
    // 6).
    const double xs = nx / d, ys = ny / d;
    if (!in_window(window, xs, ys)) continue;
    sample(src, src_step, src_size, xs, ys, dst + 4 * i);
  }
}

}  // namespace

void warp_perspective_linear_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size,
                                       uint8_t* dst, int count, const PerspectiveRow& row,
                                       const SourceWindow* window) {
  perspective_row(
      src, src_step, src_size, dst, count, row, window,
      [](const uint8_t* s, int step, IppiSize size, double xs, double ys, uint8_t* out) {
        int ix, iy;
        double fx, fy;
        // linear_tap gives the top-left tap and the fractions; the kernels read the pixel right of
        // and below that tap.
        linear_tap(xs, size.width, &ix, &fx);
        linear_tap(ys, size.height, &iy, &fy);
        const uint8_t* p0 = s + static_cast<std::ptrdiff_t>(iy) * step + 4 * ix;
        const uint8_t* p1 = p0 + step;
        for (int c = 0; c < 4; ++c) {
          // This grouping is what the vector perspective kernels must reproduce in the same order;
          // the affine rows use a different one.
          const double p00 = p0[c], p10 = p0[4 + c], p01 = p1[c], p11 = p1[4 + c];
          // p00 + (p10 - p00) fx + ((p01 - p00) + (p11 - p01 - (p10 - p00)) fx) fy
          const double value =
              p00 + (p10 - p00) * fx + ((p01 - p00) + (p11 - p01 - (p10 - p00)) * fx) * fy;
          out[c] = round_to_byte(value);
        }
      });
}

void warp_perspective_nearest_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size,
                                        uint8_t* dst, int count, const PerspectiveRow& row,
                                        const SourceWindow* window) {
  perspective_row(src, src_step, src_size, dst, count, row, window, warp::sample_nearest);
}

void warp_perspective_cubic_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size,
                                      uint8_t* dst, int count, const PerspectiveRow& row,
                                      const SourceWindow* window) {
  perspective_row(src, src_step, src_size, dst, count, row, window, warp::sample_cubic);
}

}  // namespace ref
}  // namespace qor

using qor::warp::Bounds;
using qor::warp::Polygon;

extern "C" IppStatus ippiWarpPerspectiveQuads_8u_C4R(const uint8_t* src, IppiSize src_size,
                                                     int src_step, IppiRect src_roi,
                                                     const double src_quad[4][2], uint8_t* dst,
                                                     int dst_step, IppiRect dst_roi,
                                                     const double dst_quad[4][2],
                                                     unsigned interpolation) {
  // Null quadrangles are checked first, then the images and ROIs, then the steps, then the mode,
  // each returning its own status.
  if (src_quad == nullptr || dst_quad == nullptr) return ippStsNullPtrErr;
  if (IppStatus s = qor::warp::check_images(src, src_size, src_roi, dst, dst_roi); s != 0) return s;
  if (src_step < 1 || dst_step < 1) return ippStsStepErr;
  // The top bit is not part of the mode; the edge-smoothing flag is tested on the full
  // interpolation value at the end.
  const unsigned mode = interpolation & 0x7FFFFFFFu;
  if (mode != kWarpInterpNearest && mode != kWarpInterpLinear && mode != kWarpInterpCubic)
    return ippStsInterpolationErr;
  const Polygon from = qor::warp::quad_polygon(src_quad);
  const Polygon to = qor::warp::quad_polygon(dst_quad);
  // Both quadrangles must be convex before a transform between them is solved.
  if (!qor::warp::is_convex_quad(from) || !qor::warp::is_convex_quad(to)) return ippStsQuadErr;
  double inverse[9];
  // The transform is solved from destination to source, so each destination pixel pulls its value
  // from the source; a degenerate pair is reported as a quadrangle error.
  if (!qor::warp::solve_projective(to, from, inverse)) return ippStsQuadErr;

  const int effective = qor::warp::effective_mode(static_cast<int>(mode), src_size);
  if (IppStatus s = qor::warp::clip_source_roi(src_size, &src_roi); s != 0) return s;
  const Bounds b = qor::warp::bounds_of(src_roi);
  // True only when all four source corners lie inside the clipped source ROI; then no pixel can
  // map outside it and the per-pixel window test is skipped.
  bool inside = true;
  for (int i = 0; i < 4; ++i)
    inside = inside && from.v[i].x >= b.x0 && from.v[i].x <= b.x1 && from.v[i].y >= b.y0 &&
             from.v[i].y <= b.y1;
  // A source quadrangle that reaches outside the ROI must still overlap it somewhere.
  if (!inside && qor::warp::clip(from, b).n == 0) return ippStsWrongIntersectQuad;

  const Bounds limit = qor::warp::bounds_of(dst_roi);
  // Only the part of the destination quadrangle within the destination ROI is drawn; nothing left,
  // or nothing rasterised, is an error.
  const Polygon covered = qor::warp::clip(to, limit);
  if (covered.n == 0) return ippStsWrongIntersectQuad;
  qor::warp::Spans spans;
  if (!qor::warp::rasterise(covered, limit, &spans)) return ippStsWrongIntersectQuad;

  const qor::SourceWindow window{b.x0, b.x1, b.y0, b.y1};
  const qor::SourceWindow* limit_source = inside ? nullptr : &window;
  // Only linear interpolation has vector kernels; nearest and cubic always use the reference rows.
  qor::WarpPerspectiveRowKernel* kernel =
      effective == kWarpInterpNearest  ? qor::ref::warp_perspective_nearest_row_8u_c4
      : effective == kWarpInterpLinear ? qor::family_kernels(qor::kWarpKernels).perspective_linear
                                       : qor::ref::warp_perspective_cubic_row_8u_c4;
  const double* a = inverse;
  // Each row's start is computed from its own coordinates: bands of rows (one band when the
  // destination overlaps the source).
  const int64_t cost = effective == kWarpInterpNearest || effective == kWarpInterpLinear ? 24 : 64;
  const bool overlap = qor::rows_overlap(src, src_size.height, src_step, dst,
                                         int64_t{dst_roi.y} + dst_roi.height, dst_step);
  // When source and destination rows overlap, all rows run as a single band.
  qor::run_bands(spans.rows, overlap ? 1 : qor::band_count(spans.rows, cost * dst_roi.width),
                 [&](int, int first, int end) {
                   for (int r = first; r < end; ++r) {
                     const int x0 = spans.x0(r), x1 = spans.x1(r);
                     // A row whose span is empty has no pixels to draw.
                     if (x0 > x1) continue;
                     const double y = spans.first_row + r;
                     // The inverse applied to (x0, y, 1); moving one pixel right adds a[0], a[3],
                     // a[6]. For x0 = 10, y = 5: nx = 10 a[0] + 5 a[1] + a[2].
                     const qor::PerspectiveRow row{a[0] * x0 + a[1] * y + a[2],
                                                   a[3] * x0 + a[4] * y + a[5],
                                                   a[6] * x0 + a[7] * y + a[8],
                                                   a[0],
                                                   a[3],
                                                   a[6]};
                     uint8_t* out = dst +
                                    static_cast<std::ptrdiff_t>(spans.first_row + r) * dst_step +
                                    static_cast<std::ptrdiff_t>(x0) * 4;
                     // The span is inclusive at both ends, hence x1 - x0 + 1 pixels.
                     kernel(src, src_step, src_size, out, x1 - x0 + 1, row, limit_source);
                   }
                 });
  // Edge smoothing runs only when the whole source quadrangle lies inside the source ROI.
  if (inside && (interpolation & kWarpInterpEdgeSmooth) != 0)
    qor::warp::edge_pass(covered, limit, dst, dst_step);
  return ippStsNoErr;
}
