// AVX2 HLS conversions: eight pixels per step in single precision, every operation in the
// reference's order (vector division and comparisons round exactly as scalar ones; no FMA).
// Branches become blends; lanes of a grey pixel divide by zero and are cleared afterwards.
#include <cstddef>

#include "primitives/colour/colour_hls_hsv.h"
#include "primitives/colour/colour_simd.h"
#include "primitives/colour/colour_variants.h"

namespace qor::avx2 {

namespace {
QOR_AVX2 inline __m256 splat(float value) {
  return _mm256_set1_ps(value);
}
QOR_AVX2 inline __m256i truncate(__m256 value, float rounding) {
  return _mm256_cvttps_epi32(_mm256_add_ps(value, splat(rounding)));
}
}  // namespace

QOR_AVX2 void bgr_to_hls_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                IppiSize roi) {
  const int vector_width = roi.width & ~7;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += 8) {
      const __m256i px = load8(in + 4 * x);
      const __m256 b = _mm256_div_ps(_mm256_cvtepi32_ps(channel(px, 0)), splat(255.0f));
      const __m256 g = _mm256_div_ps(_mm256_cvtepi32_ps(channel(px, 1)), splat(255.0f));
      const __m256 r = _mm256_div_ps(_mm256_cvtepi32_ps(channel(px, 2)), splat(255.0f));
      const __m256 max = _mm256_max_ps(_mm256_max_ps(r, g), b);
      const __m256 min = _mm256_min_ps(b, _mm256_min_ps(g, r));
      const __m256 delta = _mm256_sub_ps(max, min);
      const __m256 sum = _mm256_add_ps(min, max);
      const __m256 lightness = _mm256_mul_ps(splat(0.5f), sum);
      // One division each for saturation and hue: the operands are chosen first, which gives
      // the same quotient as dividing in every branch and choosing after.
      const __m256 denominator = _mm256_blendv_ps(
          _mm256_sub_ps(splat(2.0f), sum), sum, _mm256_cmp_ps(lightness, splat(0.5f), _CMP_LE_OQ));
      __m256 saturation = _mm256_div_ps(delta, denominator);
      // Red largest: (G - B) x 60 / delta; green: 60 x (B - R) / delta + 120; else
      // 60 x (R - G) / delta + 240. Products commute exactly; adding 0 in the red case changes
      // only -0 to +0, which rounds to the same byte.
      const __m256 red_max = _mm256_cmp_ps(r, max, _CMP_EQ_OQ);
      const __m256 green_max = _mm256_andnot_ps(red_max, _mm256_cmp_ps(g, max, _CMP_EQ_OQ));
      __m256 difference = _mm256_sub_ps(r, g);
      difference = _mm256_blendv_ps(difference, _mm256_sub_ps(b, r), green_max);
      difference = _mm256_blendv_ps(difference, _mm256_sub_ps(g, b), red_max);
      __m256 offset = splat(240.0f);
      offset = _mm256_blendv_ps(offset, splat(120.0f), green_max);
      offset = _mm256_blendv_ps(offset, _mm256_setzero_ps(), red_max);
      __m256 hue =
          _mm256_add_ps(_mm256_div_ps(_mm256_mul_ps(difference, splat(60.0f)), delta), offset);
      hue = _mm256_blendv_ps(hue, _mm256_add_ps(hue, splat(360.0f)),
                             _mm256_cmp_ps(hue, _mm256_setzero_ps(), _CMP_LT_OQ));
      const __m256 grey = _mm256_cmp_ps(delta, _mm256_setzero_ps(), _CMP_EQ_OQ);
      hue = _mm256_andnot_ps(grey, hue);
      saturation = _mm256_andnot_ps(grey, saturation);
      const __m256i hue_byte =
          truncate(_mm256_div_ps(_mm256_mul_ps(hue, splat(255.0f)), splat(360.0f)), kHalfDown);
      const __m256i lightness_byte = truncate(_mm256_mul_ps(lightness, splat(255.0f)), kHalfDown);
      const __m256i saturation_byte = truncate(_mm256_mul_ps(saturation, splat(255.0f)), kHalfDown);
      store8(out + 4 * x,
             merge_channels(hue_byte, lightness_byte, saturation_byte, load8(out + 4 * x)));
    }
  }
  if (vector_width < roi.width)
    ref::bgr_to_hls_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                           {roi.width - vector_width, roi.height});
}

namespace {
// The ramp of the inverse at hue h: rising below 60, m2 below 180, falling below 240, else m1.
// The rising and falling parts share one division: its operand (h or 240 - h) is chosen first.
QOR_AVX2 inline __m256 hls_value(__m256 m1, __m256 m2, __m256 h) {
  const __m256 below60 = _mm256_cmp_ps(h, splat(60.0f), _CMP_LT_OQ);
  const __m256 below180 = _mm256_cmp_ps(h, splat(180.0f), _CMP_LT_OQ);
  const __m256 below240 = _mm256_cmp_ps(h, splat(240.0f), _CMP_LT_OQ);
  const __m256 along = _mm256_blendv_ps(_mm256_sub_ps(splat(240.0f), h), h, below60);
  const __m256 ramp =
      _mm256_add_ps(_mm256_div_ps(_mm256_mul_ps(_mm256_sub_ps(m2, m1), along), splat(60.0f)), m1);
  // Exactly one of the four ranges holds.
  const __m256 on_ramp = _mm256_or_ps(below60, _mm256_andnot_ps(below180, below240));
  const __m256 on_top = _mm256_andnot_ps(below60, below180);
  return _mm256_or_ps(_mm256_or_ps(_mm256_and_ps(on_ramp, ramp), _mm256_and_ps(on_top, m2)),
                      _mm256_andnot_ps(below240, m1));
}
}  // namespace

QOR_AVX2 void hls_to_rgb_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                IppiSize roi) {
  // Hue in degrees and byte / 255 by the reference's own expressions, read back with gathers.
  alignas(32) float degrees_of[256], fraction_of[256];
  for (int b = 0; b < 256; ++b) {
    degrees_of[b] = b * 360.0f / 255.0f;
    fraction_of[b] = b / 255.0f;
  }
  const int vector_width = roi.width & ~7;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += 8) {
      const __m256i px = load8(in + 4 * x);
      const __m256 hue = _mm256_i32gather_ps(degrees_of, channel(px, 0), 4);
      const __m256 lightness = _mm256_i32gather_ps(fraction_of, channel(px, 1), 4);
      const __m256 saturation = _mm256_i32gather_ps(fraction_of, channel(px, 2), 4);
      const __m256 m2 = _mm256_blendv_ps(
          _mm256_sub_ps(_mm256_add_ps(lightness, saturation), _mm256_mul_ps(saturation, lightness)),
          _mm256_mul_ps(_mm256_add_ps(splat(1.0f), saturation), lightness),
          _mm256_cmp_ps(lightness, splat(0.5f), _CMP_LE_OQ));
      const __m256 m1 = _mm256_sub_ps(_mm256_add_ps(lightness, lightness), m2);
      __m256 h0 = _mm256_add_ps(hue, splat(120.0f));
      h0 = _mm256_blendv_ps(h0, _mm256_sub_ps(h0, splat(360.0f)),
                            _mm256_cmp_ps(h0, splat(360.0f), _CMP_GT_OQ));
      __m256 h2 = _mm256_sub_ps(hue, splat(120.0f));
      h2 = _mm256_blendv_ps(h2, _mm256_add_ps(h2, splat(360.0f)),
                            _mm256_cmp_ps(h2, _mm256_setzero_ps(), _CMP_LT_OQ));
      // Saturation 0 needs no case of its own: m2 and m1 are then L exactly (L x 1, L - 0,
      // 2L - L) and the ramp is 0 / 60 + L, so every output is L, as in the reference.
      const __m256 v0 = hls_value(m1, m2, h0);
      const __m256 v1 = hls_value(m1, m2, hue);
      const __m256 v2 = hls_value(m1, m2, h2);
      store8(out + 4 * x,
             merge_channels(truncate(_mm256_mul_ps(v0, splat(255.0f)), 0.5f),
                            truncate(_mm256_mul_ps(v1, splat(255.0f)), 0.5f),
                            truncate(_mm256_mul_ps(v2, splat(255.0f)), 0.5f), load8(out + 4 * x)));
    }
  }
  if (vector_width < roi.width)
    ref::hls_to_rgb_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                           {roi.width - vector_width, roi.height});
}

}  // namespace qor::avx2
