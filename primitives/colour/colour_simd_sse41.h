// SSE4.1 helpers shared by the colour kernels: pixels as 32-bit lanes, and packing four or
// sixteen 32-bit results back into bytes in pixel order.
#pragma once

#include <smmintrin.h>

#include <cstdint>
#include <cstring>

#include "primitives/core/variants.h"

namespace qor::sse41 {

// Byte c of each of four pixels as a 32-bit lane.
static inline QOR_SSE41 __m128i channel(__m128i pixels, int c) {
  return _mm_and_si128(_mm_srli_epi32(pixels, 8 * c), _mm_set1_epi32(0xFF));
}

// Four vectors of four 32-bit values (each 0..255) as 16 bytes in order.
static inline QOR_SSE41 __m128i pack_bytes(__m128i a, __m128i b, __m128i c, __m128i d) {
  return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

// Four 32-bit values (each 0..255) as four bytes in order, stored at p.
static inline QOR_SSE41 void store_bytes4(uint8_t* p, __m128i a) {
  const __m128i words = _mm_packs_epi32(a, a);
  const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(p, &bytes, 4);
}

// Four results (each 0..255) into bytes 0, 1, 2 of four pixels, byte 3 taken from `keep` (the
// destination's own alpha).
static inline QOR_SSE41 __m128i merge_channels(__m128i c0, __m128i c1, __m128i c2, __m128i keep) {
  const __m128i colour =
      _mm_or_si128(c0, _mm_or_si128(_mm_slli_epi32(c1, 8), _mm_slli_epi32(c2, 16)));
  return _mm_or_si128(colour, _mm_and_si128(keep, _mm_set1_epi32(int(0xFF000000u))));
}

static inline QOR_SSE41 __m128i load4(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
static inline QOR_SSE41 void store4(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

}  // namespace qor::sse41
