// SSE4.1 linear warp kernels: the four channels of a pixel as two pairs of doubles, computed
// with the reference's operations in its order; positions, taps and the window test are the
// shared scalar rules. Same bytes as ref::.
#include <smmintrin.h>

#include <cstring>

#include "primitives/warp/warp_variants.h"

namespace qor::sse41 {
namespace {

// A pixel split over two 128-bit registers, because one __m128d holds only two doubles.
struct Half {
  __m128d lo, hi;  // channels 0, 1 and 2, 3
};

// Zero-extends the low four bytes to 32-bit integers, then converts integers 0 and 1 directly and
// integers 2 and 3 after an 8-byte shift; values 0 .. 255 convert exactly.
QOR_SSE41 inline Half widen(__m128i four_bytes) {
  const __m128i ints = _mm_cvtepu8_epi32(four_bytes);
  return {_mm_cvtepi32_pd(ints), _mm_cvtepi32_pd(_mm_srli_si128(ints, 8))};
}

struct Quad {
  Half p00, p10, p01, p11;
};

// Eight bytes from each of the two rows hold a pixel and its right neighbour; the 4-byte shift
// brings the neighbour's channels to the bottom before widening.
QOR_SSE41 inline Quad load_quad(const uint8_t* p0, int src_step) {
  const __m128i r0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0));
  const __m128i r1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0 + src_step));
  return {widen(r0), widen(_mm_srli_si128(r0, 4)), widen(r1), widen(_mm_srli_si128(r1, 4))};
}

// Each pair is rounded as trunc(value + 0.5), the same rule as round_to_byte, and the unpack joins
// the pairs as channels 0 .. 3; the signed pack saturates to 16 bits, the unsigned pack to 0 ..
// 255. For example, -0.3 gives 0 and 255.4 gives 255.
QOR_SSE41 inline void store_pixel(__m128d lo, __m128d hi, uint8_t* out) {
  const __m128d half = _mm_set1_pd(0.5);
  __m128i v = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(lo, half)),
                                 _mm_cvttpd_epi32(_mm_add_pd(hi, half)));
  v = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
  const int pixel = _mm_cvtsi128_si32(v);
  std::memcpy(out, &pixel, 4);
}

// The affine grouping: interpolate each row along x, then between the rows along y, with each
// multiply and add kept separate so every rounding matches the scalar reference.
QOR_SSE41 inline __m128d affine_value(__m128d p00, __m128d p10, __m128d p01, __m128d p11,
                                      __m128d fx, __m128d fy) {
  const __m128d top = _mm_add_pd(p00, _mm_mul_pd(_mm_sub_pd(p10, p00), fx));
  const __m128d bottom = _mm_add_pd(p01, _mm_mul_pd(_mm_sub_pd(p11, p01), fx));
  return _mm_add_pd(top, _mm_mul_pd(_mm_sub_pd(bottom, top), fy));
}

// The perspective grouping, p00 + d10 fx + (d01 + cross fx) fy. It is the same bilinear value but
// rounds differently, so each warp keeps its own reference's formula.
QOR_SSE41 inline __m128d perspective_value(__m128d p00, __m128d p10, __m128d p01, __m128d p11,
                                           __m128d fx, __m128d fy) {
  const __m128d d10 = _mm_sub_pd(p10, p00);
  const __m128d d01 = _mm_sub_pd(p01, p00);
  const __m128d cross = _mm_sub_pd(_mm_sub_pd(p11, p01), d10);
  return _mm_add_pd(_mm_add_pd(p00, _mm_mul_pd(d10, fx)),
                    _mm_mul_pd(_mm_add_pd(d01, _mm_mul_pd(cross, fx)), fy));
}

}  // namespace

QOR_SSE41 void warp_affine_linear_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size,
                                            uint8_t* dst, int count, double xs, double ys,
                                            double dx, double dy) {
  const double ahead_x = kPrefetchDistance * dx, ahead_y = kPrefetchDistance * dy;
  // Positions advance by one addition per pixel, the reference's chain; computing xs + i * dx
  // instead could round differently and change bytes.
  for (int i = 0; i < count; ++i, xs += dx, ys += dy) {
    // A hint for the source kPrefetchDistance destination pixels ahead along the row.
    prefetch_source(src, src_step, src_size, xs + ahead_x, ys + ahead_y);
    int ix, iy;
    double fx, fy;
    linear_tap(xs, src_size.width, &ix, &fx);
    linear_tap(ys, src_size.height, &iy, &fy);
    const Quad q = load_quad(src + static_cast<std::ptrdiff_t>(iy) * src_step + 4 * ix, src_step);
    const __m128d vfx = _mm_set1_pd(fx), vfy = _mm_set1_pd(fy);
    store_pixel(affine_value(q.p00.lo, q.p10.lo, q.p01.lo, q.p11.lo, vfx, vfy),
                affine_value(q.p00.hi, q.p10.hi, q.p01.hi, q.p11.hi, vfx, vfy), dst + 4 * i);
  }
}

QOR_SSE41 void warp_perspective_linear_row_8u_c4(const uint8_t* src, int src_step,
                                                 IppiSize src_size, uint8_t* dst, int count,
                                                 const PerspectiveRow& row,
                                                 const SourceWindow* window) {
  double nx = row.nx, ny = row.ny, d = row.d;
  // Numerators and denominator are linear along the row, so they advance by addition; only the
  // division is done per pixel.
  for (int i = 0; i < count; ++i, nx += row.dnx, ny += row.dny, d += row.dd) {
    const double xs = nx / d, ys = ny / d;
    // A position outside the window leaves that destination pixel untouched.
    if (window != nullptr &&
        !(xs >= window->x0 && xs <= window->x1 && ys >= window->y0 && ys <= window->y1))
      continue;
    int ix, iy;
    double fx, fy;
    linear_tap(xs, src_size.width, &ix, &fx);
    linear_tap(ys, src_size.height, &iy, &fy);
    const Quad q = load_quad(src + static_cast<std::ptrdiff_t>(iy) * src_step + 4 * ix, src_step);
    const __m128d vfx = _mm_set1_pd(fx), vfy = _mm_set1_pd(fy);
    store_pixel(perspective_value(q.p00.lo, q.p10.lo, q.p01.lo, q.p11.lo, vfx, vfy),
                perspective_value(q.p00.hi, q.p10.hi, q.p01.hi, q.p11.hi, vfx, vfy), dst + 4 * i);
  }
}

}  // namespace qor::sse41
