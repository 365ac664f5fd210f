// SSE4.1 passes of the resampler. Horizontal: a pixel's four channels are two vectors of two
// doubles, taps added in slot order; vertical: four values per vector, taps in order.
// Multiplies and adds stay separate, so every sum is the reference's, bit for bit.
#include <smmintrin.h>

#include <cstring>

#include "primitives/resize/resize_variants.h"

namespace qor::sse41 {
namespace {

// Four accumulators to int32: trunc(double(acc) + 0.5000001) clamped to 0..255.
QOR_SSE41 inline __m128i to_int32(__m128 acc) {
  const __m128d half = _mm_set1_pd(0.5000001), zero = _mm_setzero_pd(), top = _mm_set1_pd(255.0);
  const __m128d low = _mm_min_pd(_mm_max_pd(_mm_add_pd(_mm_cvtps_pd(acc), half), zero), top);
  const __m128d high =
      _mm_min_pd(_mm_max_pd(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(acc, acc)), half), zero), top);
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
}

}  // namespace

QOR_SSE41 void resize_row_8u_c4(const uint8_t* row, const int32_t* index, const double* weight,
                                int taps, int columns, float* out) {
  for (int i = 0; i < columns; ++i) {
    const int32_t* column_index = index + static_cast<std::ptrdiff_t>(i) * taps;
    const double* column_weight = weight + static_cast<std::ptrdiff_t>(i) * taps;
    __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();  // channels 0, 1 and 2, 3
    for (int j = 0; j < taps; ++j) {
      int32_t bytes;
      std::memcpy(&bytes, row + 4 * static_cast<std::ptrdiff_t>(column_index[j]), 4);
      const __m128i channels = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes));
      const __m128d w = _mm_set1_pd(column_weight[j]);
      low = _mm_add_pd(low, _mm_mul_pd(_mm_cvtepi32_pd(channels), w));
      high =
          _mm_add_pd(high, _mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(channels, channels)), w));
    }
    _mm_storeu_ps(out + 4 * i, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
  }
}

QOR_SSE41 void resize_column_8u(const float* const* rows, const float* weight, int taps, int count,
                                float* acc, uint8_t* out) {
  int v = 0;
  for (; v + 16 <= count; v += 16) {
    __m128 sum0 = _mm_setzero_ps(), sum1 = _mm_setzero_ps();
    __m128 sum2 = _mm_setzero_ps(), sum3 = _mm_setzero_ps();
    for (int j = 0; j < taps; ++j) {
      const float* in = rows[j] + v;
      const __m128 w = _mm_set1_ps(weight[j]);
      sum0 = _mm_add_ps(sum0, _mm_mul_ps(_mm_loadu_ps(in), w));
      sum1 = _mm_add_ps(sum1, _mm_mul_ps(_mm_loadu_ps(in + 4), w));
      sum2 = _mm_add_ps(sum2, _mm_mul_ps(_mm_loadu_ps(in + 8), w));
      sum3 = _mm_add_ps(sum3, _mm_mul_ps(_mm_loadu_ps(in + 12), w));
    }
    const __m128i words0 = _mm_packs_epi32(to_int32(sum0), to_int32(sum1));
    const __m128i words1 = _mm_packs_epi32(to_int32(sum2), to_int32(sum3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + v), _mm_packus_epi16(words0, words1));
  }
  if (v < count) {
    // The last values of the row (fewer than sixteen): the reference's loop over them.
    for (int t = v; t < count; ++t)
      acc[t] = 0.0f;
    for (int j = 0; j < taps; ++j)
      for (int t = v; t < count; ++t)
        acc[t] += rows[j][t] * weight[j];
    for (int t = v; t < count; ++t) {
      const double rounded = static_cast<double>(acc[t]) + 0.5000001;
      out[t] = rounded <= 0 ? 0 : rounded >= 255 ? 255 : static_cast<uint8_t>(rounded);
    }
  }
}

}  // namespace qor::sse41
