// SSE4.1 grey: sixteen (then four) pixels per step, two multiply-adds per four; the reference
// finishes the last columns. Same bytes as ref::.
#include <cstddef>

#include "primitives/colour/colour_simd_sse41.h"
#include "primitives/colour/colour_variants.h"

namespace qor::sse41 {

namespace {
// Bytes 0 and 2 sit in the two 16-bit halves of each lane, byte 1 beside a constant 1 that
// carries the rounding term: 9798 c0 + 3736 c2 + 19235 c1 + 16384 in two madd.
QOR_SSE41 inline __m128i gray4(__m128i px) {
  const __m128i even = _mm_and_si128(px, _mm_set1_epi32(0x00FF00FF));
  const __m128i odd = _mm_or_si128(channel(px, 1), _mm_set1_epi32(0x00010000));
  const __m128i sum = _mm_add_epi32(_mm_madd_epi16(even, _mm_set1_epi32((3736 << 16) | 9798)),
                                    _mm_madd_epi16(odd, _mm_set1_epi32((16384 << 16) | 19235)));
  return _mm_srli_epi32(sum, 15);
}
}  // namespace

QOR_SSE41 void rgb_to_gray_8u_ac4c1(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                    IppiSize roi) {
  const int vector_width = roi.width & ~3;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    int x = 0;
    for (; x + 16 <= roi.width; x += 16) {
      const uint8_t* p = in + 4 * x;
      store4(out + x, pack_bytes(gray4(load4(p)), gray4(load4(p + 16)), gray4(load4(p + 32)),
                                 gray4(load4(p + 48))));
    }
    for (; x < vector_width; x += 4)
      store_bytes4(out + x, gray4(load4(in + 4 * x)));
  }
  if (vector_width < roi.width)
    ref::rgb_to_gray_8u_ac4c1(src + 4 * vector_width, src_step, dst + vector_width, dst_step,
                              {roi.width - vector_width, roi.height});
}

}  // namespace qor::sse41
