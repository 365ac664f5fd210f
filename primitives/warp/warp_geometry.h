// Plane geometry of the warps: convexity tests, convex clipping, closed-polygon rasterisation
// into row spans, the edge-smoothing pass, and the affine and projective solves.
#pragma once

#include <cstdint>
#include <memory>

#include "primitives/core/ipp_types.h"

namespace qor::warp {

struct Point {
  double x, y;
};

// A convex polygon (a quadrangle clipped by a rectangle has at most 8 vertices).
struct Polygon {
  Point v[12];
  int n = 0;
  void add(Point p) { v[n++] = p; }
};

// Inclusive integer-point bounds of a rectangle region: x0 .. x1, y0 .. y1.
struct Bounds {
  double x0, y0, x1, y1;
};
inline Bounds bounds_of(IppiRect r) {
  return {double(r.x), double(r.y), double(r.x) + r.width - 1, double(r.y) + r.height - 1};
}

Polygon quad_polygon(const double quad[4][2]);

// True for four finite vertices forming a convex quadrangle in which no three consecutive
// vertices are collinear (no triangle, line or point), in either orientation.
bool is_convex_quad(const Polygon& quad);

// Twice the signed area (positive for the orientation of (0, 0), (w, 0), (w, h), (0, h)).
double signed_area2(const Polygon& polygon);

// The part of a convex polygon inside the bounds (boundary included); n == 0 when they do not
// meet. Crossing points lie exactly on the bounds' lines.
Polygon clip(const Polygon& polygon, const Bounds& bounds);

// Row spans of a convex polygon: rows first_row .. first_row + rows - 1, span r covering pixels
// x0[r] .. x1[r] (empty when x0 > x1). Every integer point inside or on the boundary belongs.
struct Spans {
  std::unique_ptr<int[]> table;  // x0, x1 per row
  int first_row = 0;
  int rows = 0;
  int x0(int r) const { return table[2 * r]; }
  int x1(int r) const { return table[2 * r + 1]; }
};
// False when the span table cannot be allocated. The polygon lies within `limit`.
bool rasterise(const Polygon& polygon, const Bounds& limit, Spans* spans);

// Blends the pixels just outside each slanted edge of the covered polygon with the pixel just
// inside, by the distance the edge passes from them. Only pixels within `limit` are read or
// written.
void edge_pass(const Polygon& polygon, const Bounds& limit, uint8_t* dst, int dst_step);

// Forward affine map carrying s[0], s[1], s[2] onto d[0], d[1], d[2].
void solve_affine(const Polygon& s, const Polygon& d, double c[2][3]);
// The inverse of a forward affine matrix (non-singular).
void invert_affine(const double c[2][3], double a[2][3]);
inline Point map_affine(const double c[2][3], Point p) {
  return {c[0][0] * p.x + c[0][1] * p.y + c[0][2], c[1][0] * p.x + c[1][1] * p.y + c[1][2]};
}

// The projective transform (nine coefficients, row by row) carrying the four `from` vertices
// onto the four `to` vertices: x' = (h0 x + h1 y + h2) / (h6 x + h7 y + h8), y' likewise with
// h3, h4, h5. False when the quadrangles admit none.
bool solve_projective(const Polygon& from, const Polygon& to, double h[9]);

}  // namespace qor::warp
