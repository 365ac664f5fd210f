// Affine warps: by a forward matrix and by a pair of quadrangles. The destination region is the
// mapped source outline clipped to the destination rectangle, rasterised as a closed polygon;
// each of its pixels is mapped back by the inverse matrix (advanced incrementally along the row)
// and interpolated; with InterpEdgeSmooth the edge pass then blends the pixels just outside.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "primitives/core/pool.h"
#include "primitives/warp/warp.h"
#include "primitives/warp/warp_geometry.h"
#include "primitives/warp/warp_sample.h"
#include "primitives/warp/warp_variants.h"

namespace qor {
namespace ref {

// Bilinear interpolation along one destination row: the source position starts at (xs, ys) and
// advances by (dx, dy) per pixel. linear_tap splits each coordinate into an integer index and a
// fraction. The 2x2 block at (ix, iy) .. (ix + 1, iy + 1) is then blended. For example, with fx =
// 0.25 and top-row values 100 and 200, top = 100 + 100 * 0.25 = 125.
void warp_affine_linear_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst,
                                  int count, double xs, double ys, double dx, double dy) {
  // The prefetch targets the source point kPrefetchDistance pixels further along the same row
  // path, computed once as an offset.
  const double ahead_x = kPrefetchDistance * dx, ahead_y = kPrefetchDistance * dy;
  for (int i = 0; i < count; ++i, xs += dx, ys += dy) {
    prefetch_source(src, src_step, src_size, xs + ahead_x, ys + ahead_y);
    int ix, iy;
    double fx, fy;
    linear_tap(xs, src_size.width, &ix, &fx);
    linear_tap(ys, src_size.height, &iy, &fy);
    const uint8_t* p0 = src + static_cast<std::ptrdiff_t>(iy) * src_step + 4 * ix;
    const uint8_t* p1 = p0 + src_step;
    for (int c = 0; c < 4; ++c) {
      // top, bottom and value in double, in this order.
      const double top = p0[c] + (double(p0[4 + c]) - p0[c]) * fx;
      const double bottom = p1[c] + (double(p1[4 + c]) - p1[c]) * fx;
      dst[4 * i + c] = round_to_byte(top + (bottom - top) * fy);
    }
  }
}

// Nearest-neighbour row: it only steps the source position and hands each pixel to sample_nearest.
void warp_affine_nearest_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size,
                                   uint8_t* dst, int count, double xs, double ys, double dx,
                                   double dy) {
  for (int i = 0; i < count; ++i, xs += dx, ys += dy)
    warp::sample_nearest(src, src_step, src_size, xs, ys, dst + 4 * i);
}

// Cubic row: it steps the source position the same way and hands each pixel to sample_cubic.
void warp_affine_cubic_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst,
                                 int count, double xs, double ys, double dx, double dy) {
  for (int i = 0; i < count; ++i, xs += dx, ys += dy)
    warp::sample_cubic(src, src_step, src_size, xs, ys, dst + 4 * i);
}

}  // namespace ref

namespace warp {

// Checks run in a fixed order and the first failure is returned: pointers, source size, source
// region, destination region. The source region may still reach past the image; clip_source_roi
// trims it later.
IppStatus check_images(const uint8_t* src, IppiSize src_size, IppiRect src_roi, const uint8_t* dst,
                       IppiRect dst_roi) {
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (src_size.width < 1 || src_size.height < 1) return ippStsSizeErr;
  if (src_roi.x < 0 || src_roi.y < 0 || src_roi.width < 1 || src_roi.height < 1)
    return ippStsSizeErr;
  if (dst_roi.x < 0 || dst_roi.y < 0 || dst_roi.width < 1 || dst_roi.height < 1)
    return ippStsSizeErr;
  return ippStsNoErr;
}

// A source one pixel wide or high always uses nearest. Either cubic mode on a source narrower or
// lower than 4 falls back to linear. For example, a 3 x 10 source with kWarpInterpCubic runs
// linear, and a 1 x 10 source runs nearest whatever the mode.
int effective_mode(int mode, IppiSize src_size) {
  if (src_size.width == 1 || src_size.height == 1) return kWarpInterpNearest;
  if ((mode == kWarpInterpCubic || mode == kWarpInterpCubic2) &&
      (src_size.width < 4 || src_size.height < 4))
    return kWarpInterpLinear;
  return mode;
}

// The region's origin must lie inside the source, and its size is trimmed to the image edge. For
// example, a width of 10 with x = 8 and width 5 leaves width 2, while x = 10 gives
// ippStsWrongIntersectROI.
IppStatus clip_source_roi(IppiSize src_size, IppiRect* roi) {
  if (roi->x >= src_size.width || roi->y >= src_size.height) return ippStsWrongIntersectROI;
  roi->width = std::min(roi->width, src_size.width - roi->x);
  roi->height = std::min(roi->height, src_size.height - roi->y);
  return ippStsNoErr;
}

// Writes the destination polygon `region` (already in destination coordinates, unclipped) by
// mapping each pixel through the inverse of `forward`.
IppStatus warp_affine_region(const uint8_t* src, IppiSize src_size, int src_step, uint8_t* dst,
                             int dst_step, IppiRect dst_roi, const double forward[2][3],
                             const Polygon& region, int mode, bool smooth_edges) {
  // The region is clipped to the destination rectangle first, so the spans and the edge pass never
  // touch pixels outside dst_roi.
  const Bounds limit = bounds_of(dst_roi);
  const Polygon covered = clip(region, limit);
  if (covered.n == 0) return ippStsWrongIntersectQuad;
  Spans spans;
  // A failed span-table allocation is reported as ippStsWrongIntersectQuad as well, and nothing is
  // written.
  if (!rasterise(covered, limit, &spans)) return ippStsWrongIntersectQuad;
  double a[2][3];
  // The forward matrix maps source to destination, but each destination pixel must be fetched from
  // the source. Callers have already rejected singular matrices with singular(), so the
  // determinant here is nonzero.
  invert_affine(forward, a);
  WarpAffineRowKernel* kernel = mode == kWarpInterpNearest ? ref::warp_affine_nearest_row_8u_c4
                                : mode == kWarpInterpLinear
                                    ? family_kernels(kWarpKernels).affine_linear
                                    : ref::warp_affine_cubic_row_8u_c4;
  // Each row's start is computed from its own coordinates: bands of rows (one band when the
  // destination overlaps the source).
  const int64_t cost = mode == kWarpInterpCubic || mode == kWarpInterpCubic2 ? 64 : 16;
  // The extent of the destination rows is computed in 64 bits, so that y + height cannot overflow
  // int.
  const bool overlap = rows_overlap(src, src_size.height, src_step, dst,
                                    int64_t{dst_roi.y} + dst_roi.height, dst_step);
  run_bands(spans.rows, overlap ? 1 : band_count(spans.rows, cost * dst_roi.width),
            [&](int, int first, int end) {
              for (int r = first; r < end; ++r) {
                const int x0 = spans.x0(r), x1 = spans.x1(r);
                // Empty rows are stored by rasterise as x0 = 1, x1 = 0.
                if (x0 > x1) continue;
                const double y = spans.first_row + r;
                // Each row's starting source point comes straight from the inverse at (x0, y).
                // Within the row, a one-pixel step in x adds the inverse's first column (a[0][0],
                // a[1][0]). For example, a forward scale of 2 gives a[0][0] = 0.5, so each
                // destination step advances xs by 0.5.
                const double xs = a[0][0] * x0 + a[0][1] * y + a[0][2];
                const double ys = a[1][0] * x0 + a[1][1] * y + a[1][2];
                uint8_t* out = dst + static_cast<std::ptrdiff_t>(spans.first_row + r) * dst_step +
                               static_cast<std::ptrdiff_t>(x0) * 4;
                kernel(src, src_step, src_size, out, x1 - x0 + 1, xs, ys, a[0][0], a[1][0]);
              }
            });
  // The edge pass runs only after every band has finished, because it reads inner pixels that the
  // kernels have just written.
  if (smooth_edges) edge_pass(covered, limit, dst, dst_step);
  return ippStsNoErr;
}

namespace {

// Any non-finite coefficient counts as singular. Otherwise the determinant d - e is judged
// relative to d: the matrix is singular when |1 - e / d| <= 1e-10. For example, [[1, 2], [2, 4]]
// gives d = e = 4, so it is singular. When |d| <= 1e-200 the test falls back to |e| <= 1e-10. The
// translation column is only checked for finiteness.
bool singular(const double c[2][3]) {
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(c[r][k])) return true;
  const double d = c[0][0] * c[1][1];
  const double e = c[0][1] * c[1][0];
  if (std::fabs(d) > 1e-200) return std::fabs((d - e) / d) <= 1e-10;
  return std::fabs(e) <= 1e-10;
}

// Relative difference of a mapped vertex coordinate from the given one.
bool differs(double mapped, double given) {
  // The difference is taken relative to the mapped value. Near zero it becomes the absolute
  // |given|. For example, mapped 100 against given 100.000001 gives 1e-8, which counts as a
  // difference.
  const double diff =
      std::fabs(mapped) > 1e-200 ? std::fabs((mapped - given) / mapped) : std::fabs(given);
  // Written as !(<=) so that a NaN difference counts as changed.
  return !(diff <= 1e-10);
}

}  // namespace
}  // namespace warp
}  // namespace qor

using qor::warp::Bounds;
using qor::warp::Point;
using qor::warp::Polygon;

extern "C" IppStatus ippiWarpAffineMatrix_8u_C4R(const uint8_t* src, IppiSize src_size,
                                                 int src_step, IppiRect src_roi, uint8_t* dst,
                                                 int dst_step, IppiRect dst_roi,
                                                 const double coeffs[2][3],
                                                 unsigned interpolation) {
  if (IppStatus s = qor::warp::check_images(src, src_size, src_roi, dst, dst_roi); s != 0) return s;
  if (coeffs == nullptr) return ippStsNullPtrErr;
  // The mask clears kWarpInterpEdgeSmooth, leaving the bare interpolation code to validate.
  const unsigned mode = interpolation & 0x7FFFFFFFu;
  if (mode != kWarpInterpNearest && mode != kWarpInterpLinear && mode != kWarpInterpCubic &&
      mode != kWarpInterpCubic2)
    return ippStsInterpolationErr;
  if (qor::warp::singular(coeffs)) return ippStsCoeffErr;
  const int effective = qor::warp::effective_mode(static_cast<int>(mode), src_size);
  if (IppStatus s = qor::warp::clip_source_roi(src_size, &src_roi); s != 0) return s;
  // This minimum applies to the clipped region, so a region hanging over the image edge can fail
  // here even if its requested size was larger.
  if (src_roi.width < 2 || src_roi.height < 2) return ippStsRectErr;

  const Bounds b = qor::warp::bounds_of(src_roi);
  Polygon outline;
  // The corners of the clipped source region are mapped in the order (x0, y0), (x1, y0), (x1, y1),
  // (x0, y1), which gives the outline a consistent winding for signed_area2 and edge_pass.
  for (Point corner : {Point{b.x0, b.y0}, Point{b.x1, b.y0}, Point{b.x1, b.y1}, Point{b.x0, b.y1}})
    outline.add(qor::warp::map_affine(coeffs, corner));
  // is_convex_quad also rejects mapped corners that overflowed to non-finite values, and
  // neighbours that are collinear relative to their edge lengths.
  if (!qor::warp::is_convex_quad(outline)) return ippStsCoeffErr;
  return qor::warp::warp_affine_region(src, src_size, src_step, dst, dst_step, dst_roi, coeffs,
                                       outline, effective,
                                       (interpolation & kWarpInterpEdgeSmooth) != 0);
}

extern "C" IppStatus ippiWarpAffineQuads_8u_C4R(const uint8_t* src, IppiSize src_size, int src_step,
                                                IppiRect src_roi, const double src_quad[4][2],
                                                uint8_t* dst, int dst_step, IppiRect dst_roi,
                                                const double dst_quad[4][2],
                                                unsigned interpolation) {
  // This variant checks the quadrangle pointers before the image checks, and it does not accept
  // kWarpInterpCubic2.
  if (src_quad == nullptr || dst_quad == nullptr) return ippStsNullPtrErr;
  if (IppStatus s = qor::warp::check_images(src, src_size, src_roi, dst, dst_roi); s != 0) return s;
  const unsigned mode = interpolation & 0x7FFFFFFFu;
  if (mode != kWarpInterpNearest && mode != kWarpInterpLinear && mode != kWarpInterpCubic)
    return ippStsInterpolationErr;
  const Polygon from = qor::warp::quad_polygon(src_quad);
  const Polygon to = qor::warp::quad_polygon(dst_quad);
  if (!qor::warp::is_convex_quad(from) || !qor::warp::is_convex_quad(to)) return ippStsQuadErr;

  double forward[2][3];
  // Only vertices 0, 1 and 2 determine the map. Collinear ones make the solve divide by a zero
  // determinant, and the non-finite result is caught by singular() on the next line.
  qor::warp::solve_affine(from, to, forward);
  if (qor::warp::singular(forward)) return ippStsQuadErr;
  const Point mapped3 = qor::warp::map_affine(forward, from.v[3]);
  const bool changed =
      qor::warp::differs(mapped3.x, to.v[3].x) || qor::warp::differs(mapped3.y, to.v[3].y);

  const int effective = qor::warp::effective_mode(static_cast<int>(mode), src_size);
  if (IppStatus s = qor::warp::clip_source_roi(src_size, &src_roi); s != 0) return s;
  const Bounds b = qor::warp::bounds_of(src_roi);
  // Each source vertex must lie within the bounds of the clipped source region for the quadrangle
  // to be used uncut.
  bool inside = true;
  for (int i = 0; i < 4; ++i)
    inside = inside && from.v[i].x >= b.x0 && from.v[i].x <= b.x1 && from.v[i].y >= b.y0 &&
             from.v[i].y <= b.y1;
  // A source quadrangle reaching outside the source rectangle is cut to it first; its image
  // then has edges along the rectangle's, which are not smoothed.
  const Polygon source_part = inside ? from : qor::warp::clip(from, b);
  if (source_part.n == 0) return ippStsWrongIntersectQuad;
  Polygon region;
  for (int i = 0; i < source_part.n; ++i)
    region.add(qor::warp::map_affine(forward, source_part.v[i]));
  const IppStatus s = qor::warp::warp_affine_region(
      src, src_size, src_step, dst, dst_step, dst_roi, forward, region, effective,
      inside && (interpolation & kWarpInterpEdgeSmooth) != 0);
  // Errors and a missed destination pass through unchanged. Otherwise a moved vertex 3 turns
  // success into the ippStsAffineQuadChanged warning.
  if (s < 0 || s == ippStsWrongIntersectQuad) return s;
  return changed ? ippStsAffineQuadChanged : ippStsNoErr;
}
