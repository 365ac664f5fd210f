// SSE4.1 HLS conversions: four pixels per step in single precision, every operation in the
// reference's order (vector division and comparisons round exactly as scalar ones; no FMA).
// Branches become blends; lanes of a grey pixel divide by zero and are cleared afterwards.
#include <cstddef>

#include "primitives/colour/colour_hls_hsv.h"
#include "primitives/colour/colour_simd_sse41.h"
#include "primitives/colour/colour_variants.h"

namespace qor::sse41 {

namespace {
QOR_SSE41 inline __m128 splat(float value) {
  return _mm_set1_ps(value);
}
QOR_SSE41 inline __m128i truncate(__m128 value, float rounding) {
  return _mm_cvttps_epi32(_mm_add_ps(value, splat(rounding)));
}
// Byte c of four pixels divided by 255, as the reference's byte / 255.0f.
QOR_SSE41 inline __m128 fraction(__m128i px, int c) {
  return _mm_div_ps(_mm_cvtepi32_ps(channel(px, c)), splat(255.0f));
}
}  // namespace

QOR_SSE41 void bgr_to_hls_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                 IppiSize roi) {
  const int vector_width = roi.width & ~3;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += 4) {
      const __m128i px = load4(in + 4 * x);
      const __m128 b = fraction(px, 0), g = fraction(px, 1), r = fraction(px, 2);
      const __m128 max = _mm_max_ps(_mm_max_ps(r, g), b);
      const __m128 min = _mm_min_ps(b, _mm_min_ps(g, r));
      const __m128 delta = _mm_sub_ps(max, min);
      const __m128 sum = _mm_add_ps(min, max);
      const __m128 lightness = _mm_mul_ps(splat(0.5f), sum);
      // One division each for saturation and hue: the operands are chosen first, which gives
      // the same quotient as dividing in every branch and choosing after.
      const __m128 denominator =
          _mm_blendv_ps(_mm_sub_ps(splat(2.0f), sum), sum, _mm_cmple_ps(lightness, splat(0.5f)));
      __m128 saturation = _mm_div_ps(delta, denominator);
      // Red largest: (G - B) x 60 / delta; green: 60 x (B - R) / delta + 120; else
      // 60 x (R - G) / delta + 240. Products commute exactly; adding 0 in the red case changes
      // only -0 to +0, which rounds to the same byte.
      const __m128 red_max = _mm_cmpeq_ps(r, max);
      const __m128 green_max = _mm_andnot_ps(red_max, _mm_cmpeq_ps(g, max));
      __m128 difference = _mm_sub_ps(r, g);
      difference = _mm_blendv_ps(difference, _mm_sub_ps(b, r), green_max);
      difference = _mm_blendv_ps(difference, _mm_sub_ps(g, b), red_max);
      __m128 offset = splat(240.0f);
      offset = _mm_blendv_ps(offset, splat(120.0f), green_max);
      offset = _mm_blendv_ps(offset, _mm_setzero_ps(), red_max);
      __m128 hue = _mm_add_ps(_mm_div_ps(_mm_mul_ps(difference, splat(60.0f)), delta), offset);
      hue = _mm_blendv_ps(hue, _mm_add_ps(hue, splat(360.0f)), _mm_cmplt_ps(hue, _mm_setzero_ps()));
      const __m128 grey = _mm_cmpeq_ps(delta, _mm_setzero_ps());
      hue = _mm_andnot_ps(grey, hue);
      saturation = _mm_andnot_ps(grey, saturation);
      const __m128i hue_byte =
          truncate(_mm_div_ps(_mm_mul_ps(hue, splat(255.0f)), splat(360.0f)), kHalfDown);
      const __m128i lightness_byte = truncate(_mm_mul_ps(lightness, splat(255.0f)), kHalfDown);
      const __m128i saturation_byte = truncate(_mm_mul_ps(saturation, splat(255.0f)), kHalfDown);
      store4(out + 4 * x,
             merge_channels(hue_byte, lightness_byte, saturation_byte, load4(out + 4 * x)));
    }
  }
  if (vector_width < roi.width)
    ref::bgr_to_hls_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                           {roi.width - vector_width, roi.height});
}

namespace {
// The ramp of the inverse at hue h: rising below 60, m2 below 180, falling below 240, else m1.
// The rising and falling parts share one division: its operand (h or 240 - h) is chosen first.
QOR_SSE41 inline __m128 hls_value(__m128 m1, __m128 m2, __m128 h) {
  const __m128 below60 = _mm_cmplt_ps(h, splat(60.0f));
  const __m128 below180 = _mm_cmplt_ps(h, splat(180.0f));
  const __m128 below240 = _mm_cmplt_ps(h, splat(240.0f));
  const __m128 along = _mm_blendv_ps(_mm_sub_ps(splat(240.0f), h), h, below60);
  const __m128 ramp =
      _mm_add_ps(_mm_div_ps(_mm_mul_ps(_mm_sub_ps(m2, m1), along), splat(60.0f)), m1);
  // Exactly one of the four ranges holds.
  const __m128 on_ramp = _mm_or_ps(below60, _mm_andnot_ps(below180, below240));
  const __m128 on_top = _mm_andnot_ps(below60, below180);
  return _mm_or_ps(_mm_or_ps(_mm_and_ps(on_ramp, ramp), _mm_and_ps(on_top, m2)),
                   _mm_andnot_ps(below240, m1));
}
}  // namespace

QOR_SSE41 void hls_to_rgb_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                 IppiSize roi) {
  const int vector_width = roi.width & ~3;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += 4) {
      const __m128i px = load4(in + 4 * x);
      // byte x 360 / 255 and byte / 255 by the reference's own expressions.
      const __m128 hue =
          _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(channel(px, 0)), splat(360.0f)), splat(255.0f));
      const __m128 lightness = fraction(px, 1);
      const __m128 saturation = fraction(px, 2);
      const __m128 m2 = _mm_blendv_ps(
          _mm_sub_ps(_mm_add_ps(lightness, saturation), _mm_mul_ps(saturation, lightness)),
          _mm_mul_ps(_mm_add_ps(splat(1.0f), saturation), lightness),
          _mm_cmple_ps(lightness, splat(0.5f)));
      const __m128 m1 = _mm_sub_ps(_mm_add_ps(lightness, lightness), m2);
      __m128 h0 = _mm_add_ps(hue, splat(120.0f));
      h0 = _mm_blendv_ps(h0, _mm_sub_ps(h0, splat(360.0f)), _mm_cmpgt_ps(h0, splat(360.0f)));
      __m128 h2 = _mm_sub_ps(hue, splat(120.0f));
      h2 = _mm_blendv_ps(h2, _mm_add_ps(h2, splat(360.0f)), _mm_cmplt_ps(h2, _mm_setzero_ps()));
      // Saturation 0 needs no case of its own: m2 and m1 are then L exactly (L x 1, L - 0,
      // 2L - L) and the ramp is 0 / 60 + L, so every output is L, as in the reference.
      const __m128 v0 = hls_value(m1, m2, h0);
      const __m128 v1 = hls_value(m1, m2, hue);
      const __m128 v2 = hls_value(m1, m2, h2);
      store4(out + 4 * x,
             merge_channels(truncate(_mm_mul_ps(v0, splat(255.0f)), 0.5f),
                            truncate(_mm_mul_ps(v1, splat(255.0f)), 0.5f),
                            truncate(_mm_mul_ps(v2, splat(255.0f)), 0.5f), load4(out + 4 * x)));
    }
  }
  if (vector_width < roi.width)
    ref::hls_to_rgb_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                           {roi.width - vector_width, roi.height});
}

}  // namespace qor::sse41
