// SSE4.1 HSV conversions: four pixels per step, integers where the reference uses integers and
// single precision in its order elsewhere; branches become blends. Same bytes as ref::.
#include <cstddef>

#include "primitives/colour/colour_simd_sse41.h"
#include "primitives/colour/colour_variants.h"

namespace qor::sse41 {

namespace {
QOR_SSE41 inline __m128 splat(float value) {
  return _mm_set1_ps(value);
}
QOR_SSE41 inline __m128 to_float(__m128i value) {
  return _mm_cvtepi32_ps(value);
}
QOR_SSE41 inline __m128 pick(__m128 value, __m128 mask) {
  return _mm_and_ps(value, mask);
}
QOR_SSE41 inline __m128 either(__m128 a, __m128 b) {
  return _mm_or_ps(a, b);
}
QOR_SSE41 inline __m128 mask_of(__m128i a, __m128i b) {
  return _mm_castsi128_ps(_mm_cmpeq_epi32(a, b));
}
}  // namespace

QOR_SSE41 void rgb_to_hsv_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                 IppiSize roi) {
  const int vector_width = roi.width & ~3;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += 4) {
      const __m128i px = load4(in + 4 * x);
      const __m128i c0 = channel(px, 0), c1 = channel(px, 1), c2 = channel(px, 2);
      const __m128i value = _mm_max_epi32(_mm_max_epi32(c0, c1), c2);
      const __m128i delta = _mm_sub_epi32(value, _mm_min_epi32(_mm_min_epi32(c0, c1), c2));
      const __m128 delta_f = to_float(delta);
      const __m128i saturation = _mm_cvttps_epi32(
          _mm_add_ps(_mm_mul_ps(_mm_div_ps(delta_f, to_float(value)), splat(255.0f)), splat(0.5f)));
      const __m128 k = _mm_div_ps(splat(1.0f), delta_f);
      const __m128 from_c0 = _mm_mul_ps(to_float(_mm_sub_epi32(value, c0)), k);
      const __m128 from_c1 = _mm_mul_ps(to_float(_mm_sub_epi32(value, c1)), k);
      const __m128 from_c2 = _mm_mul_ps(to_float(_mm_sub_epi32(value, c2)), k);
      // Later rules win ties, as in the reference: c2 over c1 over c0.
      __m128 h = _mm_mul_ps(to_float(_mm_sub_epi32(c1, c2)), k);
      h = _mm_blendv_ps(h, _mm_add_ps(_mm_sub_ps(splat(2.0f), from_c2), from_c0),
                        mask_of(c1, value));
      h = _mm_blendv_ps(h, _mm_sub_ps(_mm_add_ps(from_c1, splat(4.0f)), from_c0),
                        mask_of(c2, value));
      h = _mm_div_ps(_mm_mul_ps(h, splat(255.0f)), splat(6.0f));
      h = _mm_blendv_ps(h, _mm_add_ps(h, splat(255.0f)), _mm_cmplt_ps(h, _mm_setzero_ps()));
      const __m128i hue = _mm_cvttps_epi32(_mm_add_ps(h, splat(0.5f)));
      // delta 0 (which includes value 0): hue and saturation 0.
      const __m128i grey = _mm_cmpeq_epi32(delta, _mm_setzero_si128());
      store4(out + 4 * x,
             merge_channels(_mm_andnot_si128(grey, hue), _mm_andnot_si128(grey, saturation), value,
                            load4(out + 4 * x)));
    }
  }
  if (vector_width < roi.width)
    ref::rgb_to_hsv_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                           {roi.width - vector_width, roi.height});
}

QOR_SSE41 void hsv_to_rgb_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                 IppiSize roi) {
  const int vector_width = roi.width & ~3;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += 4) {
      const __m128i px = load4(in + 4 * x);
      const __m128i hue = channel(px, 0);
      const __m128 s = _mm_div_ps(to_float(channel(px, 1)), splat(255.0f));
      const __m128 v = to_float(channel(px, 2));
      // hue x 360 / 255 / 60 as the reference writes it; hue 255 is a full turn, sector 0.
      const __m128 sector = _mm_andnot_ps(
          mask_of(hue, _mm_set1_epi32(255)),
          _mm_div_ps(_mm_div_ps(_mm_mul_ps(to_float(hue), splat(360.0f)), splat(255.0f)),
                     splat(60.0f)));
      // floor of a float is exact in float, as the double floor of the reference.
      const __m128 floor = _mm_floor_ps(sector);
      const __m128 f = _mm_sub_ps(sector, floor);
      const __m128i index = _mm_cvttps_epi32(floor);
      const __m128 p = _mm_mul_ps(_mm_sub_ps(splat(1.0f), s), v);
      const __m128 q = _mm_mul_ps(_mm_sub_ps(splat(1.0f), _mm_mul_ps(s, f)), v);
      const __m128 t =
          _mm_mul_ps(_mm_sub_ps(splat(1.0f), _mm_mul_ps(s, _mm_sub_ps(splat(1.0f), f))), v);
      __m128 is[6];
      for (int i = 0; i < 6; ++i)
        is[i] = mask_of(index, _mm_set1_epi32(i));
      // Sectors 0..5: (v t p) (q v p) (p v t) (p q v) (t p v) (v p q); exactly one mask is set.
      // A grey pixel (s = 0) needs no case of its own: p, q and t all equal v exactly.
      const __m128 out0 = either(either(pick(v, either(is[0], is[5])), pick(q, is[1])),
                                 either(pick(p, either(is[2], is[3])), pick(t, is[4])));
      const __m128 out1 = either(either(pick(t, is[0]), pick(v, either(is[1], is[2]))),
                                 either(pick(q, is[3]), pick(p, either(is[4], is[5]))));
      const __m128 out2 = either(either(pick(p, either(is[0], is[1])), pick(t, is[2])),
                                 either(pick(v, either(is[3], is[4])), pick(q, is[5])));
      store4(out + 4 * x,
             merge_channels(_mm_cvttps_epi32(_mm_add_ps(out0, splat(0.5f))),
                            _mm_cvttps_epi32(_mm_add_ps(out1, splat(0.5f))),
                            _mm_cvttps_epi32(_mm_add_ps(out2, splat(0.5f))), load4(out + 4 * x)));
    }
  }
  if (vector_width < roi.width)
    ref::hsv_to_rgb_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                           {roi.width - vector_width, roi.height});
}

}  // namespace qor::sse41
