// AVX2 helpers shared by the colour kernels: pixels as 32-bit lanes, and packing eight or
// thirty-two 32-bit results back into bytes in pixel order.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "primitives/core/variants.h"

namespace qor::avx2 {

// Byte c of each of eight pixels as a 32-bit lane.
static inline QOR_AVX2 __m256i channel(__m256i pixels, int c) {
  return _mm256_and_si256(_mm256_srli_epi32(pixels, 8 * c), _mm256_set1_epi32(0xFF));
}

// Four vectors of eight 32-bit values (each 0..255) as 32 bytes in order.
static inline QOR_AVX2 __m256i pack_bytes(__m256i a, __m256i b, __m256i c, __m256i d) {
  const __m256i ab = _mm256_packs_epi32(a, b);  // a0-3 b0-3 | a4-7 b4-7
  const __m256i cd = _mm256_packs_epi32(c, d);
  const __m256i bytes = _mm256_packus_epi16(ab, cd);  // a0-3 b0-3 c0-3 d0-3 | a4-7 ...
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Eight 32-bit values (each 0..255) as eight bytes in order, in the low half.
static inline QOR_AVX2 __m128i pack_bytes8(__m256i a) {
  const __m256i words = _mm256_packs_epi32(a, a);  // a0-3 a0-3 | a4-7 a4-7
  const __m256i bytes = _mm256_packus_epi16(words, words);
  return _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
}

// Eight float results truncated toward zero into bytes 0, 1, 2 of eight pixels, byte 3 taken
// from `keep` (the destination's own alpha).
static inline QOR_AVX2 __m256i merge_channels(__m256i c0, __m256i c1, __m256i c2, __m256i keep) {
  const __m256i colour =
      _mm256_or_si256(c0, _mm256_or_si256(_mm256_slli_epi32(c1, 8), _mm256_slli_epi32(c2, 16)));
  return _mm256_or_si256(colour, _mm256_and_si256(keep, _mm256_set1_epi32(int(0xFF000000u))));
}

static inline QOR_AVX2 __m256i load8(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
static inline QOR_AVX2 void store8(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

}  // namespace qor::avx2
