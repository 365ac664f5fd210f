// SSE4.1 box filter kernels: the column-sum update sixteen bytes at a time (the plain column add,
// run for a window's first rows only, is no faster than the compiler's loop and stays on the
// reference); on four channels the row's running sum one pixel per step with the scaling four
// pixels at a time, on one channel the running sums themselves four pixels at a time. Same
// bytes as ref::.
#include <smmintrin.h>

#include <algorithm>
#include <cstring>

#include "primitives/filter/filter_variants.h"

namespace qor::sse41 {
namespace {

// Scales four 32-bit window sums held below 2^31 (the entry point keeps larger areas on the
// 64-bit reference).
struct Scaler {
  QOR_SSE41 explicit Scaler(const BoxScale& scale)
      : floating(scale.floating),
        narrow(scale.product_fits_32),
        multiplier32(_mm_set1_epi32(static_cast<int>(scale.multiplier))),
        addend32(_mm_set1_epi32(static_cast<int>(scale.addend))),
        multiplier(_mm_set1_epi64x(scale.multiplier)),
        addend(_mm_set1_epi64x(scale.addend)),
        shift(_mm_cvtsi32_si128(scale.shift)),
        reciprocal(_mm_set1_ps(scale.reciprocal)),
        bias(_mm_set1_ps(kBoxFloatBias)) {}

  QOR_SSE41 __m128i operator()(__m128i sums) const {
    if (floating) {
      // Same order as the reference: float(S) x (1/A), then + bias, then truncation.
      const __m128 value = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(sums), reciprocal), bias);
      return _mm_cvttps_epi32(value);
    }
    if (narrow)  // the whole product fits 32 bits
      return _mm_srl_epi32(_mm_add_epi32(_mm_mullo_epi32(sums, multiplier32), addend32), shift);
    // (S x M + addend) >> K in 64 bits: even lanes, then odd lanes moved down and back.
    const __m128i even =
        _mm_srl_epi64(_mm_add_epi64(_mm_mul_epu32(sums, multiplier), addend), shift);
    const __m128i odd = _mm_srl_epi64(
        _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(sums, 32), multiplier), addend), shift);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
  }

  bool floating;
  bool narrow;
  __m128i multiplier32, addend32;
  __m128i multiplier, addend;
  __m128i shift;
  __m128 reciprocal, bias;
};

// Four 32-bit values 0..255 to four bytes.
QOR_SSE41 inline uint32_t pack4(__m128i values) {
  const __m128i words = _mm_packus_epi32(values, values);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

}  // namespace

QOR_SSE41 void box_column_update(uint32_t* colsum, const uint8_t* add, const uint8_t* sub,
                                 int count) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + i));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + i));
    // add - sub as 16-bit lanes, then widened with sign.
    const __m128i low = _mm_sub_epi16(_mm_cvtepu8_epi16(a), _mm_cvtepu8_epi16(s));
    const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(s, zero));
    const __m128i parts[4] = {_mm_cvtepi16_epi32(low), _mm_cvtepi16_epi32(_mm_srli_si128(low, 8)),
                              _mm_cvtepi16_epi32(high),
                              _mm_cvtepi16_epi32(_mm_srli_si128(high, 8))};
    for (int k = 0; k < 4; ++k) {
      __m128i* c = reinterpret_cast<__m128i*>(colsum + i + 4 * k);
      _mm_storeu_si128(c, _mm_add_epi32(_mm_loadu_si128(c), parts[k]));
    }
  }
  ref::box_column_update(colsum + i, add + i, sub + i, count - i);
}

QOR_SSE41 void box_row_8u_c4(const uint32_t* colsum, uint32_t* sums, uint8_t* dst, int width,
                             int window_width, const BoxScale& scale) {
  // The running sum moves one pixel (four channels) per step. Four sums at a time are scaled
  // and packed in registers; the column sums hold one spare zero pixel, so the step after a
  // row's last pixel reads memory the drivers own.
  const auto column = [colsum](int x) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(colsum + 4 * x));
  };
  const Scaler scaler(scale);
  const bool stream = scale.stream_output && (reinterpret_cast<uintptr_t>(dst) & 15) == 0;
  // Window sums below 2^16 with the fixed-point rule: (S x M) >> K as the high half of a 16-bit
  // product, S x (M << (16 - K)) >> 16 (K >= 13 and M <= 4096 for every window but 1 x 1, so
  // the factor fits 16 bits), or S x M >> 16 >> (K - 16). Both floor S x M / 2^K exactly.
  const bool narrow16 = scale.sums_fit_16 && !scale.floating && scale.addend == 0 &&
                        scale.shift >= 13 &&
                        (scale.multiplier << std::max(0, 16 - scale.shift)) < 65536;
  const __m128i factor16 = _mm_set1_epi16(
      static_cast<short>(narrow16 ? scale.multiplier << std::max(0, 16 - scale.shift) : 0));
  const __m128i shift16 = _mm_cvtsi32_si128(narrow16 ? std::max(0, scale.shift - 16) : 0);
  __m128i sum = _mm_setzero_si128();
  for (int i = 0; i < window_width; ++i)
    sum = _mm_add_epi32(sum, column(i));
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    __m128i s[4];
    for (int k = 0; k < 4; ++k) {
      s[k] = sum;
      sum = _mm_add_epi32(sum, _mm_sub_epi32(column(x + k + window_width), column(x + k)));
    }
    __m128i words, words2;
    if (narrow16) {
      words = _mm_srl_epi16(_mm_mulhi_epu16(_mm_packus_epi32(s[0], s[1]), factor16), shift16);
      words2 = _mm_srl_epi16(_mm_mulhi_epu16(_mm_packus_epi32(s[2], s[3]), factor16), shift16);
    } else {
      words = _mm_packus_epi32(scaler(s[0]), scaler(s[1]));
      words2 = _mm_packus_epi32(scaler(s[2]), scaler(s[3]));
    }
    const __m128i bytes = _mm_packus_epi16(words, words2);
    __m128i* out = reinterpret_cast<__m128i*>(dst + 4 * x);
    if (stream)
      _mm_stream_si128(out, bytes);
    else
      _mm_storeu_si128(out, bytes);
  }
  for (; x < width; ++x) {
    const uint32_t pixel = pack4(scaler(sum));
    std::memcpy(dst + 4 * x, &pixel, 4);
    sum = _mm_add_epi32(sum, _mm_sub_epi32(column(x + window_width), column(x)));
  }
  (void)sums;
}

QOR_SSE41 void box_row_8u_c1(const uint32_t* colsum, uint32_t* sums, uint8_t* dst, int width,
                             int window_width, const BoxScale& scale) {
  // One channel: the running sum S[x] = S[x - 1] + colsum[x + w - 1] - colsum[x - 1] as prefix
  // sums of the four differences in a vector (two shifted adds) plus the previous vector's last
  // sum, sixteen pixels per step. Integer sums, so the order of the additions does not matter.
  const Scaler scaler(scale);
  const bool narrow16 = scale.sums_fit_16 && !scale.floating && scale.addend == 0 &&
                        scale.shift >= 13 &&
                        (scale.multiplier << std::max(0, 16 - scale.shift)) < 65536;
  const __m128i factor16 = _mm_set1_epi16(
      static_cast<short>(narrow16 ? scale.multiplier << std::max(0, 16 - scale.shift) : 0));
  const __m128i shift16 = _mm_cvtsi32_si128(narrow16 ? std::max(0, scale.shift - 16) : 0);
  const auto load = [](const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  uint32_t sum = 0;
  for (int i = 0; i < window_width; ++i)
    sum += colsum[i];
  dst[0] = static_cast<uint8_t>(pack4(scaler(_mm_cvtsi32_si128(static_cast<int>(sum)))));
  // Pixels x .. x + 15 read colsum up to x + 15 + w - 1 <= width + w - 2: inside the span.
  __m128i carry = _mm_set1_epi32(static_cast<int>(sum));
  int x = 1;
  for (; x + 16 <= width; x += 16) {
    __m128i s[4];
    for (int k = 0; k < 4; ++k) {
      const uint32_t* at = colsum + x + 4 * k;
      __m128i d = _mm_sub_epi32(load(at + window_width - 1), load(at - 1));
      d = _mm_add_epi32(d, _mm_slli_si128(d, 4));
      d = _mm_add_epi32(d, _mm_slli_si128(d, 8));
      s[k] = _mm_add_epi32(d, carry);
      carry = _mm_shuffle_epi32(s[k], 0xFF);
    }
    __m128i words, words2;
    if (narrow16) {
      words = _mm_srl_epi16(_mm_mulhi_epu16(_mm_packus_epi32(s[0], s[1]), factor16), shift16);
      words2 = _mm_srl_epi16(_mm_mulhi_epu16(_mm_packus_epi32(s[2], s[3]), factor16), shift16);
    } else {
      words = _mm_packus_epi32(scaler(s[0]), scaler(s[1]));
      words2 = _mm_packus_epi32(scaler(s[2]), scaler(s[3]));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(words, words2));
  }
  sum = static_cast<uint32_t>(_mm_cvtsi128_si32(carry));
  for (; x < width; ++x) {
    sum += colsum[x + window_width - 1] - colsum[x - 1];
    dst[x] = static_cast<uint8_t>(pack4(scaler(_mm_cvtsi32_si128(static_cast<int>(sum)))));
  }
  (void)sums;
}

}  // namespace qor::sse41
