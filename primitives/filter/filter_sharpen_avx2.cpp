// AVX2 sharpen row: four pixels (sixteen 16-bit lanes) per step, the reference finishing the
// last one to three pixels. 17 c and the window sum fit signed 16 bits. Same bytes as ref::.
#include <immintrin.h>

#include "primitives/filter/filter_variants.h"

namespace qor::avx2 {
namespace {
QOR_AVX2 inline __m256i load_4px(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
QOR_AVX2 inline __m256i row_sum(const uint8_t* p) {
  return _mm256_add_epi16(_mm256_add_epi16(load_4px(p - 4), load_4px(p)), load_4px(p + 4));
}
}  // namespace

QOR_AVX2 void sharpen_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                                uint8_t* out, int width) {
  const int vector_width = width & ~3;
  const __m256i seventeen = _mm256_set1_epi16(17);
  const __m256i eight = _mm256_set1_epi16(8);
  const __m256i three = _mm256_set1_epi16(3);
  for (int x = 0; x < vector_width; x += 4) {
    const int i = 4 * x;
    const __m256i window = _mm256_add_epi16(
        _mm256_add_epi16(row_sum(above + i), row_sum(centre + i)), row_sum(below + i));
    const __m256i delta =
        _mm256_sub_epi16(_mm256_mullo_epi16(load_4px(centre + i), seventeen), window);
    const __m256i odd = _mm256_srli_epi16(_mm256_and_si256(delta, eight), 3);
    const __m256i rounded =
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(delta, odd), three), 3);
    // packus clamps to 0..255, so a negative delta gives 0 as in the reference.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(rounded, rounded), 0b1000);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(bytes));
  }
  if (vector_width < width)
    ref::sharpen_row_8u_c4(above + 4 * vector_width, centre + 4 * vector_width,
                           below + 4 * vector_width, out + 4 * vector_width, width - vector_width);
}
}  // namespace qor::avx2
