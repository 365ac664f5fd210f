// SSE2 row reversal in place for level 1: four pixels from each end per step, each group
// reversed with one shuffle, the reference finishing the middle. Same bytes as ref::.
#if defined(__x86_64__) || defined(__i386__)  // SSE2: x86 only
#include <emmintrin.h>

#include "primitives/warp/warp_variants.h"

namespace qor::sse2 {

void flip_row_in_place_8u_c4(uint8_t* row, int width) {
  int left = 0;
  for (; left + 4 <= width - 4 - left; left += 4) {
    uint8_t* a = row + 4 * left;
    uint8_t* b = row + 4 * (width - 4 - left);
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a), _mm_shuffle_epi32(vb, 0x1B));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b), _mm_shuffle_epi32(va, 0x1B));
  }
  ref::flip_row_in_place_8u_c4(row + 4 * left, width - 2 * left);
}

}  // namespace qor::sse2
#endif
