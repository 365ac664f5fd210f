// AVX2 linear warp kernels: the four channels of a pixel as four doubles, computed with the
// reference's operations in its order (no fused multiply-add); positions, taps and the window
// test are the shared scalar rules. Same bytes as ref::.
#include <immintrin.h>

#include <cstring>

#include "primitives/warp/warp_variants.h"

namespace qor::avx2 {
namespace {

struct Quad {
  __m256d p00, p10, p01, p11;
};

// Four bytes as four doubles without a conversion instruction: each byte zero-extended into
// the low mantissa bits of 2^52, then 2^52 taken away (exact).
QOR_AVX2 inline __m256d widen(const uint8_t* p) {
  int bytes;
  std::memcpy(&bytes, p, 4);
  const __m256i wide = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(bytes));
  const __m256i biased = _mm256_or_si256(wide, _mm256_set1_epi64x(0x4330000000000000));
  return _mm256_sub_pd(_mm256_castsi256_pd(biased), _mm256_set1_pd(0x1p52));
}

QOR_AVX2 inline Quad load_quad(const uint8_t* p0, int src_step) {
  return {widen(p0), widen(p0 + 4), widen(p0 + src_step), widen(p0 + src_step + 4)};
}

// trunc(value + 0.5) held to 0 .. 255, as round_to_byte.
QOR_AVX2 inline void store_pixel(__m256d value, uint8_t* out) {
  __m128i v = _mm256_cvttpd_epi32(_mm256_add_pd(value, _mm256_set1_pd(0.5)));
  v = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
  const int pixel = _mm_cvtsi128_si32(v);
  std::memcpy(out, &pixel, 4);
}

}  // namespace

// linear_tap for four positions at once: the same comparisons, truncation and difference.
QOR_AVX2 inline void linear_taps(__m256d pos, int size, __m128i* index, __m256d* frac) {
  const __m256d biased = _mm256_add_pd(pos, _mm256_set1_pd(1e-7));
  const __m256d last = _mm256_set1_pd(size - 1);
  const __m256d at_end = _mm256_cmp_pd(biased, last, _CMP_GE_OQ);
  const __m256d below = _mm256_cmp_pd(biased, _mm256_set1_pd(-1.0), _CMP_NGT_UQ);  // NaN too
  const __m256d truncated = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(biased));
  __m256d f = _mm256_sub_pd(pos, truncated);
  __m256d i = truncated;
  f = _mm256_blendv_pd(f, _mm256_set1_pd(1.0), at_end);
  i = _mm256_blendv_pd(i, _mm256_set1_pd(size - 2), at_end);
  f = _mm256_blendv_pd(f, _mm256_setzero_pd(), below);
  i = _mm256_blendv_pd(i, _mm256_setzero_pd(), below);
  *index = _mm256_cvttpd_epi32(i);  // whole numbers 0 .. size - 2
  *frac = f;
}

QOR_AVX2 inline void affine_pixel(const uint8_t* p0, int src_step, __m256d vfx, __m256d vfy,
                                  uint8_t* out) {
  const Quad q = load_quad(p0, src_step);
  const __m256d top = _mm256_add_pd(q.p00, _mm256_mul_pd(_mm256_sub_pd(q.p10, q.p00), vfx));
  const __m256d bottom = _mm256_add_pd(q.p01, _mm256_mul_pd(_mm256_sub_pd(q.p11, q.p01), vfx));
  store_pixel(_mm256_add_pd(top, _mm256_mul_pd(_mm256_sub_pd(bottom, top), vfy)), out);
}

QOR_AVX2 void warp_affine_linear_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size,
                                           uint8_t* dst, int count, double xs, double ys, double dx,
                                           double dy) {
  const double ahead_x = kPrefetchDistance * dx, ahead_y = kPrefetchDistance * dy;
  int i = 0;
  // Four pixels a step: positions from the scalar chain (one addition per pixel, as the
  // reference), taps for the four together, then each pixel's four channels.
  for (; i + 4 <= count; i += 4) {
    alignas(32) double px[4], py[4], fx[4], fy[4];
    alignas(16) int ix[4], iy[4];
    prefetch_source(src, src_step, src_size, xs + ahead_x, ys + ahead_y);
    for (int k = 0; k < 4; ++k, xs += dx, ys += dy)
      px[k] = xs, py[k] = ys;
    __m128i vix, viy;
    __m256d vfx, vfy;
    linear_taps(_mm256_load_pd(px), src_size.width, &vix, &vfx);
    linear_taps(_mm256_load_pd(py), src_size.height, &viy, &vfy);
    _mm_store_si128(reinterpret_cast<__m128i*>(ix), vix);
    _mm_store_si128(reinterpret_cast<__m128i*>(iy), viy);
    _mm256_store_pd(fx, vfx);
    _mm256_store_pd(fy, vfy);
    for (int k = 0; k < 4; ++k)
      affine_pixel(src + static_cast<std::ptrdiff_t>(iy[k]) * src_step + 4 * ix[k], src_step,
                   _mm256_broadcast_sd(&fx[k]), _mm256_broadcast_sd(&fy[k]), dst + 4 * (i + k));
  }
  for (; i < count; ++i, xs += dx, ys += dy) {
    int tx, ty;
    double fx, fy;
    linear_tap(xs, src_size.width, &tx, &fx);
    linear_tap(ys, src_size.height, &ty, &fy);
    affine_pixel(src + static_cast<std::ptrdiff_t>(ty) * src_step + 4 * tx, src_step,
                 _mm256_set1_pd(fx), _mm256_set1_pd(fy), dst + 4 * i);
  }
}

QOR_AVX2 void warp_perspective_linear_row_8u_c4(const uint8_t* src, int src_step, IppiSize src_size,
                                                uint8_t* dst, int count, const PerspectiveRow& row,
                                                const SourceWindow* window) {
  double nx = row.nx, ny = row.ny, d = row.d;
  for (int i = 0; i < count; ++i, nx += row.dnx, ny += row.dny, d += row.dd) {
    const double xs = nx / d, ys = ny / d;
    if (window != nullptr &&
        !(xs >= window->x0 && xs <= window->x1 && ys >= window->y0 && ys <= window->y1))
      continue;
    int ix, iy;
    double fx, fy;
    linear_tap(xs, src_size.width, &ix, &fx);
    linear_tap(ys, src_size.height, &iy, &fy);
    const Quad q = load_quad(src + static_cast<std::ptrdiff_t>(iy) * src_step + 4 * ix, src_step);
    const __m256d vfx = _mm256_set1_pd(fx), vfy = _mm256_set1_pd(fy);
    const __m256d d10 = _mm256_sub_pd(q.p10, q.p00);
    const __m256d d01 = _mm256_sub_pd(q.p01, q.p00);
    const __m256d cross = _mm256_sub_pd(_mm256_sub_pd(q.p11, q.p01), d10);
    const __m256d value =
        _mm256_add_pd(_mm256_add_pd(q.p00, _mm256_mul_pd(d10, vfx)),
                      _mm256_mul_pd(_mm256_add_pd(d01, _mm256_mul_pd(cross, vfx)), vfy));
    store_pixel(value, dst + 4 * i);
  }
}

}  // namespace qor::avx2
