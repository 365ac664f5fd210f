// SSE4.1 3 x 3 Gaussian row: four pixels per step, the reference finishing the last one to three
// pixels. T <= 16 x 255 fits 16 bits. Same bytes as ref::.
#include <smmintrin.h>

#include <algorithm>

#include "primitives/filter/filter_variants.h"

namespace qor::sse41 {
namespace {
// Sixteen bytes as two vectors of 16-bit lanes.
QOR_SSE41 inline void widen(const uint8_t* p, __m128i& low, __m128i& high) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  low = _mm_cvtepu8_epi16(bytes);
  high = _mm_unpackhi_epi8(bytes, _mm_setzero_si128());
}
}  // namespace

QOR_SSE41 void gauss3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                                uint8_t* out, int width) {
  // Vertical sums a + 2b + c first, once per byte, kept for a chunk of the row; then the
  // horizontal (1 2 1) over them. The integer total T is the same whichever direction goes first.
  constexpr int kChunk = 256;
  alignas(16) uint16_t vertical[4 * (kChunk + 2) + 8];
  const __m128i one = _mm_set1_epi16(1);
  const __m128i seven = _mm_set1_epi16(7);
  const int vector_width = width & ~3;
  for (int x0 = 0; x0 < vector_width; x0 += kChunk) {
    const int pixels = std::min(kChunk, vector_width - x0);
    // Bytes from pixel x0 - 1 to x0 + pixels, 16 at a time.
    const int first = 4 * (x0 - 1);
    const int count = 4 * (pixels + 2);
    // count >= 24: the last group of 16 bytes ends at count, overlapping the one before.
    for (int i = 0; i < count; i += 16) {
      const int at = std::min(i, count - 16);
      __m128i a[2], b[2], c[2];
      widen(above + first + at, a[0], a[1]);
      widen(centre + first + at, b[0], b[1]);
      widen(below + first + at, c[0], c[1]);
      for (int half = 0; half < 2; ++half)
        _mm_store_si128(reinterpret_cast<__m128i*>(vertical + at + 8 * half),
                        _mm_add_epi16(_mm_add_epi16(a[half], c[half]), _mm_slli_epi16(b[half], 1)));
    }
    for (int j = 0; j < 4 * pixels; j += 16) {
      __m128i value[2];
      for (int half = 0; half < 2; ++half) {
        const uint16_t* v = vertical + 4 + j + 8 * half;  // pixel x0 + j / 4 + 2 half
        const __m128i total =
            _mm_add_epi16(_mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v - 4)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4))),
                          _mm_slli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)), 1));
        // (T + ((T >> 4) & 1) + 7) >> 4: T / 16 to nearest, ties to even.
        const __m128i odd = _mm_and_si128(_mm_srli_epi16(total, 4), one);
        value[half] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(total, odd), seven), 4);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x0 + j),
                       _mm_packus_epi16(value[0], value[1]));
    }
  }
  if (vector_width < width)
    ref::gauss3_row_8u_c4(above + 4 * vector_width, centre + 4 * vector_width,
                          below + 4 * vector_width, out + 4 * vector_width, width - vector_width);
}
}  // namespace qor::sse41
