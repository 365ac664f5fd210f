// AVX2 row loops of MakeImageFrame: eight pixels per step, the reference for the rest (and for
// frame alphas outside 0..255, whose products do not fit the vector rule).
#include <immintrin.h>

#include <cstring>

#include "ops/compose/frame_loops.h"

namespace qor::avx2 {

QOR_AVX2 void silhouette_8u_c4(const uint8_t* pixels, uint8_t* mask, int width) {
  const __m256i threshold = _mm256_set1_epi32(kOpaqueAlpha);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i alpha =
        _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 4 * x)), 24);
    const int opaque =
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(alpha, threshold)));
    uint64_t bytes;
    std::memcpy(&bytes, mask + x, 8);
    bytes |= kSilhouetteBytes[opaque];
    std::memcpy(mask + x, &bytes, 8);
  }
  _mm256_zeroupper();
  ref::silhouette_8u_c4(pixels + 4 * x, mask + x, width - x);
}

QOR_AVX2 void paint_8u_c4(const uint8_t* soft, uint8_t* pixels, int width, uint32_t colour,
                          int32_t alpha) {
  int x = 0;
  if (alpha >= 0 && alpha <= 255) {
    const __m256i colour_bytes = _mm256_set1_epi32(static_cast<int>(colour & 0xFFFFFF));
    const __m256i full = _mm256_set1_epi32(alpha);
    const __m256i zero = _mm256_setzero_si256();
    for (; x + 8 <= width; x += 8) {
      int64_t eight;
      std::memcpy(&eight, soft + x, 8);
      const __m256i m = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(eight));
      // (alpha x m) / 255 for products up to 65025: (p x 32897) >> 23 is exact there.
      const __m256i product = _mm256_mullo_epi32(full, m);
      const __m256i scaled =
          _mm256_srli_epi32(_mm256_mullo_epi32(product, _mm256_set1_epi32(32897)), 23);
      const __m256i painted = _mm256_or_si256(colour_bytes, _mm256_slli_epi32(scaled, 24));
      __m256i* p = reinterpret_cast<__m256i*>(pixels + 4 * x);
      const __m256i unpainted = _mm256_cmpeq_epi32(m, zero);
      _mm256_storeu_si256(p, _mm256_blendv_epi8(painted, _mm256_loadu_si256(p), unpainted));
    }
    _mm256_zeroupper();
  }
  ref::paint_8u_c4(soft + x, pixels + 4 * x, width - x, colour, alpha);
}

}  // namespace qor::avx2
