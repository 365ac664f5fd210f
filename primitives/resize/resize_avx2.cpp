// AVX2 passes of the resampler. Horizontal: one pixel's four channels are one vector of four
// doubles, taps added in slot order; vertical: eight values of the row per vector, taps in
// order. Multiplies and adds stay separate (no FMA), so every sum is the reference's, bit for bit.
#include <immintrin.h>

#include <cstring>

#include "primitives/resize/resize_variants.h"

namespace qor::avx2 {
namespace {

// The four channels of pixel `column` as doubles.
QOR_AVX2 inline __m256d load_pixel(const uint8_t* row, int32_t column) {
  int32_t bytes;
  std::memcpy(&bytes, row + 4 * static_cast<std::ptrdiff_t>(column), 4);
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
}

// Four accumulators to int32: trunc(double(acc) + 0.5000001) clamped to 0..255.
QOR_AVX2 inline __m128i to_int32(__m128 acc) {
  const __m256d rounded = _mm256_add_pd(_mm256_cvtps_pd(acc), _mm256_set1_pd(0.5000001));
  const __m256d clamped =
      _mm256_min_pd(_mm256_max_pd(rounded, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
  return _mm256_cvttpd_epi32(clamped);
}

// Eight accumulators to bytes (packing saturates, after the clamp it changes nothing).
QOR_AVX2 inline void store_bytes(__m256 acc, uint8_t* out) {
  const __m128i low = to_int32(_mm256_castps256_ps128(acc));
  const __m128i high = to_int32(_mm256_extractf128_ps(acc, 1));
  const __m128i words = _mm_packs_epi32(low, high);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

}  // namespace

QOR_AVX2 void resize_row_8u_c4(const uint8_t* row, const int32_t* index, const double* weight,
                               int taps, int columns, float* out) {
  int i = 0;
  // Two columns at once: two independent chains of adds.
  for (; i + 2 <= columns; i += 2) {
    const int32_t* index_a = index + static_cast<std::ptrdiff_t>(i) * taps;
    const int32_t* index_b = index_a + taps;
    const double* weight_a = weight + static_cast<std::ptrdiff_t>(i) * taps;
    const double* weight_b = weight_a + taps;
    __m256d sum_a = _mm256_setzero_pd();
    __m256d sum_b = _mm256_setzero_pd();
    for (int j = 0; j < taps; ++j) {
      sum_a = _mm256_add_pd(
          sum_a, _mm256_mul_pd(load_pixel(row, index_a[j]), _mm256_broadcast_sd(weight_a + j)));
      sum_b = _mm256_add_pd(
          sum_b, _mm256_mul_pd(load_pixel(row, index_b[j]), _mm256_broadcast_sd(weight_b + j)));
    }
    _mm_storeu_ps(out + 4 * i, _mm256_cvtpd_ps(sum_a));
    _mm_storeu_ps(out + 4 * i + 4, _mm256_cvtpd_ps(sum_b));
  }
  for (; i < columns; ++i) {
    const int32_t* column_index = index + static_cast<std::ptrdiff_t>(i) * taps;
    const double* column_weight = weight + static_cast<std::ptrdiff_t>(i) * taps;
    __m256d sum = _mm256_setzero_pd();
    for (int j = 0; j < taps; ++j)
      sum = _mm256_add_pd(sum, _mm256_mul_pd(load_pixel(row, column_index[j]),
                                             _mm256_broadcast_sd(column_weight + j)));
    _mm_storeu_ps(out + 4 * i, _mm256_cvtpd_ps(sum));
  }
}

QOR_AVX2 void resize_column_8u(const float* const* rows, const float* weight, int taps, int count,
                               float* acc, uint8_t* out) {
  int v = 0;
  for (; v + 32 <= count; v += 32) {
    __m256 sum0 = _mm256_setzero_ps(), sum1 = _mm256_setzero_ps();
    __m256 sum2 = _mm256_setzero_ps(), sum3 = _mm256_setzero_ps();
    for (int j = 0; j < taps; ++j) {
      const float* in = rows[j] + v;
      const __m256 w = _mm256_set1_ps(weight[j]);
      sum0 = _mm256_add_ps(sum0, _mm256_mul_ps(_mm256_loadu_ps(in), w));
      sum1 = _mm256_add_ps(sum1, _mm256_mul_ps(_mm256_loadu_ps(in + 8), w));
      sum2 = _mm256_add_ps(sum2, _mm256_mul_ps(_mm256_loadu_ps(in + 16), w));
      sum3 = _mm256_add_ps(sum3, _mm256_mul_ps(_mm256_loadu_ps(in + 24), w));
    }
    store_bytes(sum0, out + v);
    store_bytes(sum1, out + v + 8);
    store_bytes(sum2, out + v + 16);
    store_bytes(sum3, out + v + 24);
  }
  for (; v + 8 <= count; v += 8) {
    __m256 sum = _mm256_setzero_ps();
    for (int j = 0; j < taps; ++j)
      sum = _mm256_add_ps(sum,
                          _mm256_mul_ps(_mm256_loadu_ps(rows[j] + v), _mm256_set1_ps(weight[j])));
    store_bytes(sum, out + v);
  }
  if (v < count) {
    // The last values of the row (fewer than eight): the reference's loop over them.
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

}  // namespace qor::avx2
