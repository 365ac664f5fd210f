// AVX2 grey: thirty-two (then eight) pixels per step, two multiply-adds per eight; the reference
// finishes the last columns. Same bytes as ref::.
#include <cstddef>

#include "primitives/colour/colour_simd.h"
#include "primitives/colour/colour_variants.h"

namespace qor::avx2 {

namespace {
// Bytes 0 and 2 sit in the two 16-bit halves of each lane, byte 1 beside a constant 1 that
// carries the rounding term: 9798 c0 + 3736 c2 + 19235 c1 + 16384 in two madd.
QOR_AVX2 inline __m256i gray8(__m256i px) {
  const __m256i even = _mm256_and_si256(px, _mm256_set1_epi32(0x00FF00FF));
  const __m256i odd = _mm256_or_si256(channel(px, 1), _mm256_set1_epi32(0x00010000));
  const __m256i sum =
      _mm256_add_epi32(_mm256_madd_epi16(even, _mm256_set1_epi32((3736 << 16) | 9798)),
                       _mm256_madd_epi16(odd, _mm256_set1_epi32((16384 << 16) | 19235)));
  return _mm256_srli_epi32(sum, 15);
}
}  // namespace

QOR_AVX2 void rgb_to_gray_8u_ac4c1(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                   IppiSize roi) {
  const int vector_width = roi.width & ~7;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    int x = 0;
    for (; x + 32 <= roi.width; x += 32) {
      const uint8_t* p = in + 4 * x;
      const __m256i bytes = pack_bytes(gray8(load8(p)), gray8(load8(p + 32)), gray8(load8(p + 64)),
                                       gray8(load8(p + 96)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), bytes);
    }
    for (; x < vector_width; x += 8)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), pack_bytes8(gray8(load8(in + 4 * x))));
  }
  if (vector_width < roi.width)
    ref::rgb_to_gray_8u_ac4c1(src + 4 * vector_width, src_step, dst + vector_width, dst_step,
                              {roi.width - vector_width, roi.height});
}

}  // namespace qor::avx2
