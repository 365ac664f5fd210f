// AVX2 row loops of the bitmap utilities: eight pixels per step, the reference for the rest.
// Pixels whose bytes keep their values may be rewritten with those same values.
#include <immintrin.h>

#include "ops/bitmap/pixel_loops.h"

namespace qor::avx2 {

QOR_AVX2 void set_alpha_8u_c4(uint8_t* row, int width, uint8_t alpha) {
  const __m256i colour_bytes = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i alpha_bytes = _mm256_set1_epi32(static_cast<int>(uint32_t{alpha} << 24));
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(row + 4 * x);
    _mm256_storeu_si256(
        p, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(p), colour_bytes), alpha_bytes));
  }
  _mm256_zeroupper();
  ref::set_alpha_8u_c4(row + 4 * x, width - x, alpha);
}

QOR_AVX2 void black_on_transparent_8u_c4(uint8_t* dst, const uint8_t* mask, int width) {
  const __m256i alpha_bytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + 4 * x));
    const __m256i transparent =
        _mm256_cmpeq_epi32(_mm256_and_si256(m, alpha_bytes), _mm256_setzero_si256());
    __m256i* p = reinterpret_cast<__m256i*>(dst + 4 * x);
    _mm256_storeu_si256(p, _mm256_blendv_epi8(_mm256_loadu_si256(p), alpha_bytes, transparent));
  }
  _mm256_zeroupper();
  ref::black_on_transparent_8u_c4(dst + 4 * x, mask + 4 * x, width - x);
}

QOR_AVX2 void bgr_to_bgra_8u(const uint8_t* src, uint8_t* dst, int width) {
  // Each 128-bit half holds four triples (12 of its 16 bytes); the loads stay inside the
  // 3 x width source bytes: 28 bytes are read for eight pixels, so ten must remain.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i alpha_bytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 10 <= width; x += 8) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x + 12));
    const __m256i triples = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x),
                        _mm256_or_si256(_mm256_shuffle_epi8(triples, spread), alpha_bytes));
  }
  _mm256_zeroupper();
  ref::bgr_to_bgra_8u(src + 3 * x, dst + 4 * x, width - x);
}

}  // namespace qor::avx2
