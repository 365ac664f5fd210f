// AVX2 row reversal: eight pixels per 32-byte register reversed with one permutation, the
// reference finishing the rest. Same bytes as ref::.
#include <immintrin.h>

#include "primitives/warp/warp_variants.h"

namespace qor::avx2 {

// Lane 0 takes lane 7, lane 1 takes lane 6, and so on, so eight 4-byte pixels come out in reverse
// order.
static QOR_AVX2 __m256i reversed(__m256i v) {
  return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

QOR_AVX2 void flip_row_8u_c4(const uint8_t* src, uint8_t* dst, int width) {
  const int vector_width = width & ~7;
  for (int x = 0; x < vector_width; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * (width - 8 - x)), reversed(v));
  }
  // For width 19 the last three source pixels, 16 to 18, land reversed at destination pixels 0 to
  // 2, the part the 8-pixel blocks left empty.
  if (vector_width < width) ref::flip_row_8u_c4(src + 4 * vector_width, dst, width - vector_width);
}

QOR_AVX2 void flip_row_in_place_8u_c4(uint8_t* row, int width) {
  int left = 0;
  // The loop runs while the two 8-pixel blocks do not overlap. Both are loaded before either is
  // stored. For width 20 one step swaps pixels 0-7 with 12-19, and the reference swaps the middle
  // 8-11.
  for (; left + 8 <= width - 8 - left; left += 8) {
    uint8_t* a = row + 4 * left;
    uint8_t* b = row + 4 * (width - 8 - left);
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), reversed(vb));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b), reversed(va));
  }
  ref::flip_row_in_place_8u_c4(row + 4 * left, width - 2 * left);
}

}  // namespace qor::avx2
