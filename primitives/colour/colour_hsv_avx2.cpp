// AVX2 HSV conversions: eight pixels per step, integers where the reference uses integers and
// single precision in its order elsewhere; branches become blends. Same bytes as ref::.
#include <cstddef>

#include "primitives/colour/colour_simd.h"
#include "primitives/colour/colour_variants.h"

namespace qor::avx2 {

namespace {
QOR_AVX2 inline __m256 splat(float value) {
  return _mm256_set1_ps(value);
}
QOR_AVX2 inline __m256 to_float(__m256i value) {
  return _mm256_cvtepi32_ps(value);
}
QOR_AVX2 inline __m256 pick(__m256 value, __m256 mask) {
  return _mm256_and_ps(value, mask);
}
QOR_AVX2 inline __m256 either(__m256 a, __m256 b) {
  return _mm256_or_ps(a, b);
}
QOR_AVX2 inline __m256 mask_of(__m256i a, __m256i b) {
  return _mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b));
}
}  // namespace

QOR_AVX2 void rgb_to_hsv_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                IppiSize roi) {
  const int vector_width = roi.width & ~7;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += 8) {
      const __m256i px = load8(in + 4 * x);
      const __m256i c0 = channel(px, 0), c1 = channel(px, 1), c2 = channel(px, 2);
      const __m256i value = _mm256_max_epi32(_mm256_max_epi32(c0, c1), c2);
      const __m256i delta = _mm256_sub_epi32(value, _mm256_min_epi32(_mm256_min_epi32(c0, c1), c2));
      const __m256 delta_f = to_float(delta);
      const __m256i saturation = _mm256_cvttps_epi32(_mm256_add_ps(
          _mm256_mul_ps(_mm256_div_ps(delta_f, to_float(value)), splat(255.0f)), splat(0.5f)));
      const __m256 k = _mm256_div_ps(splat(1.0f), delta_f);
      const __m256 from_c0 = _mm256_mul_ps(to_float(_mm256_sub_epi32(value, c0)), k);
      const __m256 from_c1 = _mm256_mul_ps(to_float(_mm256_sub_epi32(value, c1)), k);
      const __m256 from_c2 = _mm256_mul_ps(to_float(_mm256_sub_epi32(value, c2)), k);
      // Later rules win ties, as in the reference: c2 over c1 over c0.
      __m256 h = _mm256_mul_ps(to_float(_mm256_sub_epi32(c1, c2)), k);
      h = _mm256_blendv_ps(h, _mm256_add_ps(_mm256_sub_ps(splat(2.0f), from_c2), from_c0),
                           mask_of(c1, value));
      h = _mm256_blendv_ps(h, _mm256_sub_ps(_mm256_add_ps(from_c1, splat(4.0f)), from_c0),
                           mask_of(c2, value));
      h = _mm256_div_ps(_mm256_mul_ps(h, splat(255.0f)), splat(6.0f));
      h = _mm256_blendv_ps(h, _mm256_add_ps(h, splat(255.0f)),
                           _mm256_cmp_ps(h, _mm256_setzero_ps(), _CMP_LT_OQ));
      const __m256i hue = _mm256_cvttps_epi32(_mm256_add_ps(h, splat(0.5f)));
      // delta 0 (which includes value 0): hue and saturation 0.
      const __m256i grey = _mm256_cmpeq_epi32(delta, _mm256_setzero_si256());
      store8(out + 4 * x,
             merge_channels(_mm256_andnot_si256(grey, hue), _mm256_andnot_si256(grey, saturation),
                            value, load8(out + 4 * x)));
    }
  }
  if (vector_width < roi.width)
    ref::rgb_to_hsv_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                           {roi.width - vector_width, roi.height});
}

QOR_AVX2 void hsv_to_rgb_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                IppiSize roi) {
  // The two quantities that depend on one byte alone, by the reference's own expressions, read
  // back with gathers instead of three vector divisions.
  alignas(32) float saturation_of[256], sector_of[256];
  for (int b = 0; b < 256; ++b) {
    saturation_of[b] = b / 255.0f;
    sector_of[b] = b == 255 ? 0.0f : b * 360.0f / 255.0f / 60.0f;
  }
  const int vector_width = roi.width & ~7;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += 8) {
      const __m256i px = load8(in + 4 * x);
      const __m256i hue = channel(px, 0), saturation = channel(px, 1);
      const __m256 s = _mm256_i32gather_ps(saturation_of, saturation, 4);
      const __m256 v = to_float(channel(px, 2));
      const __m256 sector = _mm256_i32gather_ps(sector_of, hue, 4);
      // floor of a float is exact in float, as the double floor of the reference.
      const __m256 floor = _mm256_round_ps(sector, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
      const __m256 f = _mm256_sub_ps(sector, floor);
      const __m256i index = _mm256_cvttps_epi32(floor);
      const __m256 p = _mm256_mul_ps(_mm256_sub_ps(splat(1.0f), s), v);
      const __m256 q = _mm256_mul_ps(_mm256_sub_ps(splat(1.0f), _mm256_mul_ps(s, f)), v);
      const __m256 t = _mm256_mul_ps(
          _mm256_sub_ps(splat(1.0f), _mm256_mul_ps(s, _mm256_sub_ps(splat(1.0f), f))), v);
      __m256 is[6];
      for (int i = 0; i < 6; ++i)
        is[i] = mask_of(index, _mm256_set1_epi32(i));
      // Sectors 0..5: (v t p) (q v p) (p v t) (p q v) (t p v) (v p q); exactly one mask is set.
      // A grey pixel (s = 0) needs no case of its own: p, q and t all equal v exactly.
      const __m256 out0 = either(either(pick(v, either(is[0], is[5])), pick(q, is[1])),
                                 either(pick(p, either(is[2], is[3])), pick(t, is[4])));
      const __m256 out1 = either(either(pick(t, is[0]), pick(v, either(is[1], is[2]))),
                                 either(pick(q, is[3]), pick(p, either(is[4], is[5]))));
      const __m256 out2 = either(either(pick(p, either(is[0], is[1])), pick(t, is[2])),
                                 either(pick(v, either(is[3], is[4])), pick(q, is[5])));
      store8(out + 4 * x, merge_channels(_mm256_cvttps_epi32(_mm256_add_ps(out0, splat(0.5f))),
                                         _mm256_cvttps_epi32(_mm256_add_ps(out1, splat(0.5f))),
                                         _mm256_cvttps_epi32(_mm256_add_ps(out2, splat(0.5f))),
                                         load8(out + 4 * x)));
    }
  }
  if (vector_width < roi.width)
    ref::hsv_to_rgb_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                           {roi.width - vector_width, roi.height});
}

}  // namespace qor::avx2
