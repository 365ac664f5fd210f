// AVX2 box filter kernels: column sums eight bytes at a time, the row's running sum one pixel
// (four channels) per step with the scaling two pixels per vector. Same bytes as ref::.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "primitives/filter/filter_variants.h"

namespace qor::avx2 {
namespace {

// Scales eight 32-bit window sums held below 2^31 (the entry point keeps larger areas on the
// 64-bit reference).
struct Scaler {
  QOR_AVX2 explicit Scaler(const BoxScale& scale)
      : floating(scale.floating),
        narrow(scale.product_fits_32),
        multiplier32(_mm256_set1_epi32(static_cast<int>(scale.multiplier))),
        addend32(_mm256_set1_epi32(static_cast<int>(scale.addend))),
        multiplier(_mm256_set1_epi64x(scale.multiplier)),
        addend(_mm256_set1_epi64x(scale.addend)),
        shift(_mm_cvtsi32_si128(scale.shift)),
        reciprocal(_mm256_set1_ps(scale.reciprocal)),
        bias(_mm256_set1_ps(kBoxFloatBias)) {}

  QOR_AVX2 __m256i operator()(__m256i sums) const {
    if (floating) {
      // Same order as the reference: float(S) x (1/A), then + bias, then truncation.
      const __m256 value = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(sums), reciprocal), bias);
      return _mm256_cvttps_epi32(value);
    }
    if (narrow)  // the whole product fits 32 bits
      return _mm256_srl_epi32(_mm256_add_epi32(_mm256_mullo_epi32(sums, multiplier32), addend32),
                              shift);
    // (S x M + addend) >> K in 64 bits: even lanes, then odd lanes moved down and back.
    const __m256i even =
        _mm256_srl_epi64(_mm256_add_epi64(_mm256_mul_epu32(sums, multiplier), addend), shift);
    const __m256i odd = _mm256_srl_epi64(
        _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(sums, 32), multiplier), addend), shift);
    return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
  }

  bool floating;
  bool narrow;
  __m256i multiplier32, addend32;
  __m256i multiplier, addend;
  __m128i shift;
  __m256 reciprocal, bias;
};

// Eight 32-bit values 0..255 to eight bytes.
QOR_AVX2 inline uint64_t pack8(__m256i values) {
  const __m128i lo = _mm256_castsi256_si128(values);
  const __m128i hi = _mm256_extracti128_si256(values, 1);
  const __m128i words = _mm_packus_epi32(lo, hi);
  return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(words, words)));
}

}  // namespace

QOR_AVX2 void box_column_add(uint32_t* colsum, const uint8_t* add, int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i a =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(add + i)));
    __m256i* c = reinterpret_cast<__m256i*>(colsum + i);
    _mm256_storeu_si256(c, _mm256_add_epi32(_mm256_loadu_si256(c), a));
  }
  ref::box_column_add(colsum + i, add + i, count - i);
}

QOR_AVX2 void box_column_update(uint32_t* colsum, const uint8_t* add, const uint8_t* sub,
                                int count) {
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + i));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + i));
    // add - sub as 16-bit lanes, then widened with sign.
    const __m256i delta = _mm256_sub_epi16(_mm256_cvtepu8_epi16(a), _mm256_cvtepu8_epi16(s));
    __m256i* c0 = reinterpret_cast<__m256i*>(colsum + i);
    __m256i* c1 = reinterpret_cast<__m256i*>(colsum + i + 8);
    _mm256_storeu_si256(c0, _mm256_add_epi32(_mm256_loadu_si256(c0),
                                             _mm256_cvtepi16_epi32(_mm256_castsi256_si128(delta))));
    _mm256_storeu_si256(
        c1, _mm256_add_epi32(_mm256_loadu_si256(c1),
                             _mm256_cvtepi16_epi32(_mm256_extracti128_si256(delta, 1))));
  }
  ref::box_column_update(colsum + i, add + i, sub + i, count - i);
}

QOR_AVX2 void box_row_8u_c4(const uint32_t* colsum, uint32_t* sums, uint8_t* dst, int width,
                            int window_width, const BoxScale& scale) {
  // The running sum moves one pixel (four channels) per step. Eight sums at a time are scaled
  // and packed in registers; the column sums hold one spare zero pixel, so the step after a
  // row's last pixel reads memory the drivers own.
  const auto column = [colsum](int x) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(colsum + 4 * x));
  };
  const Scaler scaler(scale);
  const bool stream = scale.stream_output && (reinterpret_cast<uintptr_t>(dst) & 31) == 0;
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  // Window sums below 2^16 with the fixed-point rule: (S x M) >> K as the high half of a 16-bit
  // product, S x (M << (16 - K)) >> 16 (K >= 13 and M <= 4096 for every window but 1 x 1, so
  // the factor fits 16 bits), or S x M >> 16 >> (K - 16). Both floor S x M / 2^K exactly.
  const bool narrow16 = scale.sums_fit_16 && !scale.floating && scale.addend == 0 &&
                        scale.shift >= 13 &&
                        (scale.multiplier << std::max(0, 16 - scale.shift)) < 65536;
  const __m256i factor16 = _mm256_set1_epi16(
      static_cast<short>(narrow16 ? scale.multiplier << std::max(0, 16 - scale.shift) : 0));
  const __m128i shift16 = _mm_cvtsi32_si128(narrow16 ? std::max(0, scale.shift - 16) : 0);
  __m128i sum = _mm_setzero_si128();
  for (int i = 0; i < window_width; ++i)
    sum = _mm_add_epi32(sum, column(i));
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    __m128i s[8];
    for (int k = 0; k < 8; ++k) {
      s[k] = sum;
      sum = _mm_add_epi32(sum, _mm_sub_epi32(column(x + k + window_width), column(x + k)));
    }
    __m256i words, words2;
    if (narrow16) {
      words = _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_packus_epi32(_mm256_set_m128i(s[1], s[0]),
                                                                      _mm256_set_m128i(s[3], s[2])),
                                                  factor16),
                               shift16);
      words2 = _mm256_srl_epi16(
          _mm256_mulhi_epu16(
              _mm256_packus_epi32(_mm256_set_m128i(s[5], s[4]), _mm256_set_m128i(s[7], s[6])),
              factor16),
          shift16);
    } else {
      words = _mm256_packus_epi32(scaler(_mm256_set_m128i(s[1], s[0])),
                                  scaler(_mm256_set_m128i(s[3], s[2])));
      words2 = _mm256_packus_epi32(scaler(_mm256_set_m128i(s[5], s[4])),
                                   scaler(_mm256_set_m128i(s[7], s[6])));
    }
    // packs work within 128-bit lanes: restore pixel order after both packs.
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words2), order);
    __m256i* out = reinterpret_cast<__m256i*>(dst + 4 * x);
    if (stream)
      _mm256_stream_si256(out, bytes);
    else
      _mm256_storeu_si256(out, bytes);
  }
  for (; x < width; ++x) {
    const uint32_t pixel = static_cast<uint32_t>(pack8(scaler(_mm256_castsi128_si256(sum))));
    std::memcpy(dst + 4 * x, &pixel, 4);
    sum = _mm_add_epi32(sum, _mm_sub_epi32(column(x + window_width), column(x)));
  }
  (void)sums;
}

QOR_AVX2 void box_row_8u_c1(const uint32_t* colsum, uint32_t* sums, uint8_t* dst, int width,
                            int window_width, const BoxScale& scale) {
  // One channel: the running sum is a scalar chain; the scaling runs eight pixels at a time.
  // (The chain stops at the last pixel, so the spare column sum is not needed here.)
  uint32_t sum = 0;
  for (int i = 0; i < window_width; ++i)
    sum += colsum[i];
  for (int x = 0; x < width; ++x) {
    sums[x] = sum;
    if (x + 1 < width) sum += colsum[x + window_width] - colsum[x];
  }
  const Scaler scaler(scale);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const uint64_t bytes =
        pack8(scaler(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + x))));
    std::memcpy(dst + x, &bytes, 8);
  }
  for (; x < width; ++x) {
    const uint64_t bytes = pack8(scaler(_mm256_set1_epi32(static_cast<int>(sums[x]))));
    dst[x] = static_cast<uint8_t>(bytes);
  }
}

}  // namespace qor::avx2
