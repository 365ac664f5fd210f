// Plane geometry of the warps. All positions are doubles in destination or source pixel units;
// pixel (x, y) is the integer point (x, y).
#include "primitives/warp/warp_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "primitives/core/exact_math.h"

namespace qor::warp {

Polygon quad_polygon(const double quad[4][2]) {
  Polygon p;
  for (int i = 0; i < 4; ++i)
    p.add({quad[i][0], quad[i][1]});
  return p;
}

// Each of the four consecutive vertex triples gives a cross product, and all of them must share
// one sign. For example, the unit square (0,0), (1,0), (1,1), (0,1) turns by +1 at every corner.
bool is_convex_quad(const Polygon& quad) {
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(quad.v[i].x) || !std::isfinite(quad.v[i].y)) return false;
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const Point a = quad.v[i], b = quad.v[(i + 1) % 4], c = quad.v[(i + 2) % 4];
    const double ex = b.x - a.x, ey = b.y - a.y, fx = c.x - b.x, fy = c.y - b.y;
    const double turn = ex * fy - ey * fx;
    // Collinear (or coincident) neighbours, relative to the edge lengths: a triangle, a line or
    // a point rather than a quadrangle.
    const double scale = qor::exact::hypot(ex, ey) * qor::exact::hypot(fx, fy);
    // Dividing the turn by the product of the edge lengths gives |sin| of the corner angle, so the
    // 1e-10 limit does not depend on scale. The !(>) form also rejects a NaN turn.
    if (!(std::fabs(turn) > 1e-10 * scale)) return false;
    const int s = turn > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;  // a reflex corner or a self-crossing outline
    sign = s;
  }
  return true;
}

// Shoelace sum. For example, (0,0), (2,0), (2,3), (0,3) sums 0 + 6 + 6 + 0 = 12, twice the area of
// 6.
double signed_area2(const Polygon& polygon) {
  double sum = 0;
  for (int i = 0; i < polygon.n; ++i) {
    const Point a = polygon.v[i], b = polygon.v[(i + 1) % polygon.n];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

namespace {

// One Sutherland-Hodgman step against the half-plane coordinate(axis) * side >= limit * side.
Polygon clip_half(const Polygon& in, bool along_x, double limit, bool keep_above) {
  Polygon out;
  // An empty polygon stays empty, so later half-planes after a miss do no work.
  if (in.n == 0) return out;
  auto coord = [&](Point p) { return along_x ? p.x : p.y; };
  auto inside = [&](Point p) { return keep_above ? coord(p) >= limit : coord(p) <= limit; };
  for (int i = 0; i < in.n; ++i) {
    const Point cur = in.v[i], next = in.v[(i + 1) % in.n];
    const bool cur_in = inside(cur), next_in = inside(next);
    if (cur_in) out.add(cur);
    if (cur_in != next_in) {
      // This runs only when exactly one endpoint is inside, so the two coordinates differ and the
      // division is nonzero. For example, an edge from x = -2 to x = 2 clipped at 0 gives t = 0.5.
      const double t = (limit - coord(cur)) / (coord(next) - coord(cur));
      Point cross = along_x ? Point{limit, cur.y + (next.y - cur.y) * t}
                            : Point{cur.x + (next.x - cur.x) * t, limit};
      out.add(cross);
    }
  }
  // Drop repeated vertices (a vertex on the line is both kept and crossed).
  Polygon unique;
  for (int i = 0; i < out.n; ++i) {
    const Point p = out.v[i];
    if (unique.n > 0 && unique.v[unique.n - 1].x == p.x && unique.v[unique.n - 1].y == p.y)
      continue;
    unique.add(p);
  }
  // The closing vertex can repeat the first one after the scan. Keeping n > 1 leaves a single
  // point rather than an empty polygon.
  while (unique.n > 1 && unique.v[0].x == unique.v[unique.n - 1].x &&
         unique.v[0].y == unique.v[unique.n - 1].y)
    --unique.n;
  return unique;
}

}  // namespace

Polygon clip(const Polygon& polygon, const Bounds& b) {
  // Any non-finite vertex yields an empty polygon, which callers treat as no intersection.
  for (int i = 0; i < polygon.n; ++i)
    if (!std::isfinite(polygon.v[i].x) || !std::isfinite(polygon.v[i].y)) return {};
  // The half-planes are applied in order: left, right, top, bottom. Each step keeps the boundary
  // lines.
  Polygon p = clip_half(polygon, true, b.x0, true);
  p = clip_half(p, true, b.x1, false);
  p = clip_half(p, false, b.y0, true);
  return clip_half(p, false, b.y1, false);
}

bool rasterise(const Polygon& polygon, const Bounds& limit, Spans* spans) {
  // Reads v[0], so the polygon must have at least one vertex; callers return early when clip
  // yields none.
  double min_y = polygon.v[0].y, max_y = polygon.v[0].y;
  for (int i = 1; i < polygon.n; ++i) {
    min_y = std::min(min_y, polygon.v[i].y);
    max_y = std::max(max_y, polygon.v[i].y);
  }
  // Only integer rows within both the polygon and the limit are kept. For example, y from 2.3 to
  // 5.0 with a wide enough limit gives rows 3 .. 5, so rows = 3.
  const double first = std::max(std::ceil(min_y), limit.y0);
  const double last = std::min(std::floor(max_y), limit.y1);
  spans->first_row = static_cast<int>(first);
  spans->rows = last >= first ? static_cast<int>(last - first) + 1 : 0;
  // No rows means success with no table allocated.
  if (spans->rows == 0) return true;
  spans->table.reset(new (std::nothrow) int[2 * static_cast<std::size_t>(spans->rows)]);
  if (!spans->table) return false;
  for (int r = 0; r < spans->rows; ++r) {
    const double y = first + r;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (int i = 0; i < polygon.n; ++i) {
      const Point p = polygon.v[i], q = polygon.v[(i + 1) % polygon.n];
      // A horizontal edge crosses its own row along its whole length, so both endpoints widen the
      // span. It crosses no other row.
      if (p.y == q.y) {
        if (p.y == y) {
          lo = std::min({lo, p.x, q.x});
          hi = std::max({hi, p.x, q.x});
        }
        continue;
      }
      if ((y < p.y && y < q.y) || (y > p.y && y > q.y)) continue;
      // Endpoints take their exact x, so a vertex lying on a row is not shifted by rounding in the
      // interpolation.
      const double x = y == p.y   ? p.x
                       : y == q.y ? q.x
                                  : p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    // For a convex polygon the inside of a row lies between the leftmost and rightmost crossings.
    // ceil and floor keep only the integer points between them, clamped to the limit.
    const double x0 = std::max(std::ceil(lo), limit.x0);
    const double x1 = std::min(std::floor(hi), limit.x1);
    if (x0 <= x1) {
      spans->table[2 * r] = static_cast<int>(x0);
      spans->table[2 * r + 1] = static_cast<int>(x1);
    } else {
      // The pair (1, 0) marks an empty span, which warp_affine_region skips.
      spans->table[2 * r] = 1;
      spans->table[2 * r + 1] = 0;
    }
  }
  return true;
}

void edge_pass(const Polygon& polygon, const Bounds& limit, uint8_t* dst, int dst_step) {
  // Fewer than three vertices enclose no area, so there are no edges to smooth.
  if (polygon.n < 3) return;
  // For the orientation of (0, 0), (w, 0), (w, h), (0, h) the outside of an edge running toward
  // larger x lies toward smaller y; the other orientation swaps every side.
  const bool positive = signed_area2(polygon) > 0;
  auto inside_limit = [&](double x, double y) {
    return x >= limit.x0 && x <= limit.x1 && y >= limit.y0 && y <= limit.y1;
  };
  for (int i = 0; i < polygon.n; ++i) {
    const Point p = polygon.v[i], q = polygon.v[(i + 1) % polygon.n];
    const double dx = q.x - p.x, dy = q.y - p.y;
    if (dx == 0 || dy == 0) continue;  // axis-parallel edges cover whole pixels
    // The walk steps along the edge's longer axis, one integer position at a time. At each
    // position it finds where the edge crosses the shorter axis.
    const bool x_major = std::fabs(dy) <= std::fabs(dx);
    const double lo = x_major ? std::min(p.x, q.x) : std::min(p.y, q.y);
    const double hi = x_major ? std::max(p.x, q.x) : std::max(p.y, q.y);
    // Outer pixel on the floor side of the crossing?
    const bool outer_floor = x_major ? ((dx > 0) == positive) : ((dy < 0) == positive);
    for (double k = std::ceil(lo); k <= std::floor(hi); k += 1) {
      const double t = x_major ? p.y + (k - p.x) * dy / dx : p.x + (k - p.y) * dx / dy;
      const double below = std::floor(t);
      // The pass skips a crossing that lands exactly on a pixel, which the rasteriser already
      // covers, and one whose lower pixel would lie at a negative coordinate.
      if (below == t || below < 0) continue;
      const double above = below + 1;
      const double outer_c = outer_floor ? below : above;
      const double inner_c = outer_floor ? above : below;
      const double ox = x_major ? k : outer_c, oy = x_major ? outer_c : k;
      const double ix = x_major ? k : inner_c, iy = x_major ? inner_c : k;
      if (!inside_limit(ox, oy) || !inside_limit(ix, iy)) continue;
      uint8_t* outer =
          dst + static_cast<std::ptrdiff_t>(oy) * dst_step + static_cast<std::ptrdiff_t>(ox) * 4;
      const uint8_t* inner =
          dst + static_cast<std::ptrdiff_t>(iy) * dst_step + static_cast<std::ptrdiff_t>(ix) * 4;
      // The two pixels are one apart and t lies between them, so the weights sum to 1. For
      // example, t = 3.25 with the outer pixel on the floor side gives outer = 3 weighted 0.25 and
      // inner = 4 weighted 0.75.
      const double outer_w = std::fabs(t - outer_c), inner_w = std::fabs(t - inner_c);
      for (int c = 0; c < 4; ++c) {
        // Adding 0.5 before truncating rounds to nearest, and min caps the result at 255.
        const double v = outer[c] * outer_w + inner[c] * inner_w + 0.5;
        outer[c] = static_cast<uint8_t>(std::min(255.0, v));
      }
    }
  }
}

// Solves the 2x2 linear part by Cramer's rule, mapping edge vectors u and v from vertex 0 onto du
// and dv. For example, (0,0), (1,0), (0,1) onto (5,5), (7,5), (5,8) gives c00 = 2, c11 = 3, c01 =
// c10 = 0, and a translation of (5, 5).
void solve_affine(const Polygon& s, const Polygon& d, double c[2][3]) {
  const double ux = s.v[1].x - s.v[0].x, uy = s.v[1].y - s.v[0].y;
  const double vx = s.v[2].x - s.v[0].x, vy = s.v[2].y - s.v[0].y;
  const double dux = d.v[1].x - d.v[0].x, duy = d.v[1].y - d.v[0].y;
  const double dvx = d.v[2].x - d.v[0].x, dvy = d.v[2].y - d.v[0].y;
  // A zero determinant (collinear source vertices) is not caught here; the resulting non-finite
  // coefficients are left for singular() to reject.
  const double det = ux * vy - uy * vx;
  c[0][0] = (dux * vy - dvx * uy) / det;
  c[0][1] = (dvx * ux - dux * vx) / det;
  c[1][0] = (duy * vy - dvy * uy) / det;
  c[1][1] = (dvy * ux - duy * vx) / det;
  c[0][2] = d.v[0].x - (c[0][0] * s.v[0].x + c[0][1] * s.v[0].y);
  c[1][2] = d.v[0].y - (c[1][0] * s.v[0].x + c[1][1] * s.v[0].y);
}

void invert_affine(const double c[2][3], double a[2][3]) {
  const double det = c[0][0] * c[1][1] - c[0][1] * c[1][0];
  a[0][0] = c[1][1] / det;
  a[0][1] = -c[0][1] / det;
  a[1][0] = -c[1][0] / det;
  a[1][1] = c[0][0] / det;
  // The translation of the inverse is minus the inverse linear part applied to the forward
  // translation.
  a[0][2] = -(a[0][0] * c[0][2] + a[0][1] * c[1][2]);
  a[1][2] = -(a[1][0] * c[0][2] + a[1][1] * c[1][2]);
}

namespace {

// The transform carrying the unit square's corners (0,0), (1,0), (1,1), (0,1) onto the quad.
bool square_to_quad(const Polygon& q, double m[9]) {
  // sx and sy are zero exactly when the quadrangle is a parallelogram; then g = h = 0 and the map
  // is affine.
  const double sx = q.v[0].x - q.v[1].x + q.v[2].x - q.v[3].x;
  const double sy = q.v[0].y - q.v[1].y + q.v[2].y - q.v[3].y;
  double g = 0, h = 0;
  if (sx != 0 || sy != 0) {
    const double dx1 = q.v[1].x - q.v[2].x, dx2 = q.v[3].x - q.v[2].x;
    const double dy1 = q.v[1].y - q.v[2].y, dy2 = q.v[3].y - q.v[2].y;
    const double den = dx1 * dy2 - dx2 * dy1;
    if (den == 0) return false;
    g = (sx * dy2 - dx2 * sy) / den;
    h = (dx1 * sy - sx * dy1) / den;
  }
  // The map is a row-major 3x3 matrix whose last row is (g, h, 1). For example, corner (1, 0) maps
  // to x = (m0 + m2) / (g + 1) = q1.x.
  m[0] = q.v[1].x - q.v[0].x + g * q.v[1].x;
  m[1] = q.v[3].x - q.v[0].x + h * q.v[3].x;
  m[2] = q.v[0].x;
  m[3] = q.v[1].y - q.v[0].y + g * q.v[1].y;
  m[4] = q.v[3].y - q.v[0].y + h * q.v[3].y;
  m[5] = q.v[0].y;
  m[6] = g;
  m[7] = h;
  m[8] = 1;
  return true;
}

// The adjugate: the inverse up to a scale, which a projective transform does not see.
void adjugate(const double m[9], double a[9]) {
  // Each entry is a cofactor, transposed. This gives the inverse times the determinant without
  // dividing.
  a[0] = m[4] * m[8] - m[5] * m[7];
  a[1] = m[2] * m[7] - m[1] * m[8];
  a[2] = m[1] * m[5] - m[2] * m[4];
  a[3] = m[5] * m[6] - m[3] * m[8];
  a[4] = m[0] * m[8] - m[2] * m[6];
  a[5] = m[2] * m[3] - m[0] * m[5];
  a[6] = m[3] * m[7] - m[4] * m[6];
  a[7] = m[1] * m[6] - m[0] * m[7];
  a[8] = m[0] * m[4] - m[1] * m[3];
}

}  // namespace

// The result is H = to_square x adjugate(from_square), which maps the from quadrangle onto the
// unit square and the square onto the to quadrangle.
bool solve_projective(const Polygon& from, const Polygon& to, double h[9]) {
  double to_square[9], from_square[9], square_from[9];
  if (!square_to_quad(to, to_square) || !square_to_quad(from, from_square)) return false;
  adjugate(from_square, square_from);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      h[3 * r + c] = to_square[3 * r] * square_from[c] + to_square[3 * r + 1] * square_from[3 + c] +
                     to_square[3 * r + 2] * square_from[6 + c];
  for (int i = 0; i < 9; ++i)
    if (!std::isfinite(h[i])) return false;
  // An all-zero last row would send every point to infinity. This also catches a singular
  // from_square, whose adjugate can vanish.
  return h[8] != 0 || h[6] != 0 || h[7] != 0;
}

}  // namespace qor::warp
