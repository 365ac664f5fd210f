// AVX2 3 x 3 Gaussian row: eight pixels per step, the reference finishing the last one to seven
// pixels. T <= 16 x 255 fits 16 bits. Same bytes as ref::.
#include <immintrin.h>

#include <algorithm>

#include "primitives/filter/filter_variants.h"

namespace qor::avx2 {
namespace {
QOR_AVX2 inline __m256i load_4px(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
}  // namespace

QOR_AVX2 void gauss3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                               uint8_t* out, int width) {
  // Vertical sums a + 2b + c first, once per byte (widening costs a shuffle, so each byte is
  // widened once), kept for a chunk of the row; then the horizontal (1 2 1) over them. The
  // integer total T is the same whichever direction goes first.
  constexpr int kChunk = 256;
  alignas(32) uint16_t vertical[4 * (kChunk + 2) + 16];
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i seven = _mm256_set1_epi16(7);
  const int vector_width = width & ~7;
  for (int x0 = 0; x0 < vector_width; x0 += kChunk) {
    const int pixels = std::min(kChunk, vector_width - x0);
    // Bytes from pixel x0 - 1 to x0 + pixels, 16 at a time.
    const int first = 4 * (x0 - 1);
    const int count = 4 * (pixels + 2);
    // count >= 40: the last group of 16 bytes ends at count, overlapping the one before.
    for (int i = 0; i < count; i += 16) {
      const int at = std::min(i, count - 16);
      const __m256i a = load_4px(above + first + at);
      const __m256i b = load_4px(centre + first + at);
      const __m256i c = load_4px(below + first + at);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(vertical + at),
                          _mm256_add_epi16(_mm256_add_epi16(a, c), _mm256_slli_epi16(b, 1)));
    }
    for (int j = 0; j < 4 * pixels; j += 32) {
      __m256i value[2];
      for (int half = 0; half < 2; ++half) {
        const uint16_t* v = vertical + 4 + j + 16 * half;  // pixel x0 + j / 4 + 4 half
        const __m256i total = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v - 4)),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 4))),
            _mm256_slli_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)), 1));
        // (T + ((T >> 4) & 1) + 7) >> 4: T / 16 to nearest, ties to even.
        const __m256i odd = _mm256_and_si256(_mm256_srli_epi16(total, 4), one);
        value[half] = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(total, odd), seven), 4);
      }
      const __m256i bytes =
          _mm256_permute4x64_epi64(_mm256_packus_epi16(value[0], value[1]), 0b11011000);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x0 + j), bytes);
    }
  }
  if (vector_width < width)
    ref::gauss3_row_8u_c4(above + 4 * vector_width, centre + 4 * vector_width,
                          below + 4 * vector_width, out + 4 * vector_width, width - vector_width);
}
}  // namespace qor::avx2
