// SSE4.1 resampling passes: eight samples per block, the horizontal taps gathered from one 16-byte
// window by byte shuffles, the vertical taps as pairs of rows through 16-bit multiply-add. The
// sums are the reference's integer sums.
#include <immintrin.h>

#include <algorithm>

#include "platform/image/plane_kernels.h"
#include "platform/image/plane_resize_simd.h"

#define ZQ_SSE41 __attribute__((target("sse4.1")))

namespace zq::sse41 {

ZQ_SSE41 void resize_horizontal(const uint8_t* const* rows, int count, const HorizontalPlan& plan,
                                int16_t* const* outs) {
  const int blocks = plan.width / kBlock;
  for (int i = 0; i < count; ++i) {
    for (int b = 0; b < blocks; ++b) {
      if (plan.fits[b] != kNoFit)
        horizontal_block_sse41(rows[i], plan, b, outs[i] + b * kBlock);
      else
        horizontal_samples(rows[i], plan, b * kBlock, (b + 1) * kBlock, outs[i]);
    }
    horizontal_samples(rows[i], plan, blocks * kBlock, plan.width, outs[i]);
  }
}

ZQ_SSE41 void resize_vertical(const int16_t* const* rows, const int16_t* weights, int taps,
                              uint8_t* dst, int width) {
  const __m128i round = _mm_set1_epi32(1 << (kVerticalShift - 1));
  int i = 0;
  for (; i + 8 <= width; i += 8) {
    __m128i lo = round, hi = round;
    int t = 0;
    for (; t + 1 < taps; t += 2) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + i));
      const __m128i w = _mm_set1_epi32(pair_of(weights[t], weights[t + 1]));
      lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
      hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
    }
    if (t < taps) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + i));
      const __m128i w = _mm_set1_epi32(pair_of(weights[t], 0));
      lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, a), w));
      hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, a), w));
    }
    // Saturating to 16 bits and then to 0..255 clamps as the reference does.
    const __m128i words =
        _mm_packs_epi32(_mm_srai_epi32(lo, kVerticalShift), _mm_srai_epi32(hi, kVerticalShift));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(words, words));
  }
  vertical_samples(rows, weights, taps, dst, i, width);
}

}  // namespace zq::sse41
