// SSE4.1 row loops of the bitmap utilities: four pixels per step, the reference for the rest.
// Pixels whose bytes keep their values may be rewritten with those same values.
#include <immintrin.h>

#include "ops/bitmap/pixel_loops.h"

namespace qor::sse41 {

QOR_SSE41 void set_alpha_8u_c4(uint8_t* row, int width, uint8_t alpha) {
  const __m128i colour_bytes = _mm_set1_epi32(0x00FFFFFF);
  const __m128i alpha_bytes = _mm_set1_epi32(static_cast<int>(uint32_t{alpha} << 24));
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(row + 4 * x);
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), colour_bytes), alpha_bytes));
  }
  ref::set_alpha_8u_c4(row + 4 * x, width - x, alpha);
}

QOR_SSE41 void black_on_transparent_8u_c4(uint8_t* dst, const uint8_t* mask, int width) {
  const __m128i alpha_bytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + 4 * x));
    const __m128i transparent = _mm_cmpeq_epi32(_mm_and_si128(m, alpha_bytes), _mm_setzero_si128());
    __m128i* p = reinterpret_cast<__m128i*>(dst + 4 * x);
    _mm_storeu_si128(p, _mm_blendv_epi8(_mm_loadu_si128(p), alpha_bytes, transparent));
  }
  ref::black_on_transparent_8u_c4(dst + 4 * x, mask + 4 * x, width - x);
}

QOR_SSE41 void bgr_to_bgra_8u(const uint8_t* src, uint8_t* dst, int width) {
  // Four triples per 16-byte load, which stays inside the 3 x width source bytes: six pixels
  // must remain.
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha_bytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 6 <= width; x += 4) {
    const __m128i triples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x),
                     _mm_or_si128(_mm_shuffle_epi8(triples, spread), alpha_bytes));
  }
  ref::bgr_to_bgra_8u(src + 3 * x, dst + 4 * x, width - x);
}

}  // namespace qor::sse41
