// SSE4.1 row loops of MakeImageFrame: four pixels per step, the reference for the rest (and for
// frame alphas outside 0..255, whose products do not fit the vector rule).
#include <immintrin.h>

#include <cstring>

#include "ops/compose/frame_loops.h"

namespace qor::sse41 {

QOR_SSE41 void silhouette_8u_c4(const uint8_t* pixels, uint8_t* mask, int width) {
  const __m128i threshold = _mm_set1_epi32(kOpaqueAlpha);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i low =
        _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * x)), 24);
    const __m128i high =
        _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * x + 16)), 24);
    const int opaque = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(low, threshold))) |
                       _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(high, threshold))) << 4;
    uint64_t bytes;
    std::memcpy(&bytes, mask + x, 8);
    bytes |= kSilhouetteBytes[opaque];
    std::memcpy(mask + x, &bytes, 8);
  }
  ref::silhouette_8u_c4(pixels + 4 * x, mask + x, width - x);
}

QOR_SSE41 void paint_8u_c4(const uint8_t* soft, uint8_t* pixels, int width, uint32_t colour,
                           int32_t alpha) {
  int x = 0;
  if (alpha >= 0 && alpha <= 255) {
    const __m128i colour_bytes = _mm_set1_epi32(static_cast<int>(colour & 0xFFFFFF));
    const __m128i full = _mm_set1_epi32(alpha);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= width; x += 4) {
      int32_t four;
      std::memcpy(&four, soft + x, 4);
      const __m128i m = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(four));
      // (alpha x m) / 255 for products up to 65025: (p x 32897) >> 23 is exact there.
      const __m128i product = _mm_mullo_epi32(full, m);
      const __m128i scaled = _mm_srli_epi32(_mm_mullo_epi32(product, _mm_set1_epi32(32897)), 23);
      const __m128i painted = _mm_or_si128(colour_bytes, _mm_slli_epi32(scaled, 24));
      __m128i* p = reinterpret_cast<__m128i*>(pixels + 4 * x);
      const __m128i unpainted = _mm_cmpeq_epi32(m, zero);
      _mm_storeu_si128(p, _mm_blendv_epi8(painted, _mm_loadu_si128(p), unpainted));
    }
  }
  ref::paint_8u_c4(soft + x, pixels + 4 * x, width - x, colour, alpha);
}

}  // namespace qor::sse41
