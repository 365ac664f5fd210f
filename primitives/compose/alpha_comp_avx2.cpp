// AVX2 alpha composition: eight pixels per step, widened to 16-bit lanes (four pixels per
// register); the reference finishes the last one to seven columns. Same bytes as ref::.
//
// Every product of two bytes is at most 65025, so d(p) = (p + (p >> 8) + 1) >> 8 fits 16-bit
// lanes; it equals ((p + 1) x 257) >> 16, one high multiply. The alpha byte follows the colour
// rule when the alpha lane's multipliers are 255 (d(255 x) = x), which holds for every operation
// except the two atop ones, whose alpha is B's alpha and is blended in. Where a rule saturates,
// the final unsigned pack does it; where it does not, the sums never exceed 255.
#include <immintrin.h>

#include <cstddef>

#include "primitives/compose/compose.h"
#include "primitives/compose/compose_variants.h"

namespace qor::avx2 {
namespace {

// p / 255 as the reference rounds it, for p = x * y with x, y at most 255.
QOR_AVX2 inline __m256i scaled_product(__m256i x, __m256i y) {
  const __m256i product = _mm256_add_epi16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(1));
  return _mm256_mulhi_epu16(product, _mm256_set1_epi16(257));
}

// Each pixel's alpha word copied into its four words.
QOR_AVX2 inline __m256i spread_alpha(__m256i pixels) {
  const __m256i pattern = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,
                                           6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  return _mm256_shuffle_epi8(pixels, pattern);
}

// Four pixels of A and B as 16-bit words; the result in words, saturated by the caller's pack.
template <int Op>
QOR_AVX2 inline __m256i compose_words(__m256i a, __m256i b) {
  const __m256i k255 = _mm256_set1_epi16(255);
  const __m256i alpha_word_255 = _mm256_set1_epi64x(0x00FF000000000000);
  const __m256i alpha_a = spread_alpha(a);
  const __m256i alpha_b = spread_alpha(b);
  const __m256i inverse_a = _mm256_xor_si256(alpha_a, k255);  // 255 - alpha
  const __m256i inverse_b = _mm256_xor_si256(alpha_b, k255);
  if constexpr (Op <= ippAlphaPlus) {
    // Straight colour: premultiply each by its alpha (alpha words by 255, which keeps them).
    const __m256i pa = scaled_product(a, _mm256_or_si256(alpha_a, alpha_word_255));
    if constexpr (Op == ippAlphaIn) return scaled_product(pa, alpha_b);
    if constexpr (Op == ippAlphaOut) return scaled_product(pa, inverse_b);
    const __m256i pb = scaled_product(b, _mm256_or_si256(alpha_b, alpha_word_255));
    if constexpr (Op == ippAlphaOver) return _mm256_add_epi16(pa, scaled_product(pb, inverse_a));
    if constexpr (Op == ippAlphaATop)
      return _mm256_blend_epi16(
          _mm256_add_epi16(scaled_product(pb, inverse_a), scaled_product(pa, alpha_b)), alpha_b,
          0x88);
    if constexpr (Op == ippAlphaXor)
      return _mm256_add_epi16(scaled_product(pb, inverse_a), scaled_product(pa, inverse_b));
    if constexpr (Op == ippAlphaPlus) return _mm256_add_epi16(pa, pb);
  } else {
    if constexpr (Op == ippAlphaOverPremul)
      return _mm256_add_epi16(a, scaled_product(b, inverse_a));
    if constexpr (Op == ippAlphaInPremul) return scaled_product(a, alpha_b);
    if constexpr (Op == ippAlphaOutPremul) return scaled_product(a, inverse_b);
    if constexpr (Op == ippAlphaATopPremul)
      return _mm256_blend_epi16(
          _mm256_add_epi16(scaled_product(b, inverse_a), scaled_product(a, alpha_b)), alpha_b,
          0x88);
    if constexpr (Op == ippAlphaXorPremul)
      return _mm256_add_epi16(scaled_product(b, inverse_a), scaled_product(a, inverse_b));
    if constexpr (Op == ippAlphaPlusPremul) return _mm256_add_epi16(a, b);
  }
  return _mm256_setzero_si256();
}

// Both sources are fetched this far ahead: left to the hardware prefetcher, the arithmetic waits
// on memory and a 4K frame takes about twice as long. Prefetches never fault, so running past
// the end of a row or image is harmless.
constexpr uintptr_t kPrefetchBytes = 2048;

inline void prefetch_ahead(const uint8_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + kPrefetchBytes),
               _MM_HINT_T0);
}

template <int Op>
QOR_AVX2 void compose_rows(const uint8_t* src_a, int src_a_step, const uint8_t* src_b,
                           int src_b_step, uint8_t* dst, int dst_step, int vector_width,
                           int height) {
  const __m256i zero = _mm256_setzero_si256();
  for (int y = 0; y < height; ++y) {
    const uint8_t* a = src_a + std::ptrdiff_t{y} * src_a_step;
    const uint8_t* b = src_b + std::ptrdiff_t{y} * src_b_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += 8) {
      prefetch_ahead(a + 4 * x);
      prefetch_ahead(b + 4 * x);
      // Both loads precede the store: dst may be the same region as A or B.
      const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 4 * x));
      const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * x));
      const __m256i low =
          compose_words<Op>(_mm256_unpacklo_epi8(va, zero), _mm256_unpacklo_epi8(vb, zero));
      const __m256i high =
          compose_words<Op>(_mm256_unpackhi_epi8(va, zero), _mm256_unpackhi_epi8(vb, zero));
      // The in-lane pack undoes the in-lane unpack, so pixels keep their order.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_packus_epi16(low, high));
    }
  }
}

using RowsKernel = void(const uint8_t*, int, const uint8_t*, int, uint8_t*, int, int, int);
constexpr RowsKernel* kRowRoutines[12] = {compose_rows<0>, compose_rows<1>,  compose_rows<2>,
                                          compose_rows<3>, compose_rows<4>,  compose_rows<5>,
                                          compose_rows<6>, compose_rows<7>,  compose_rows<8>,
                                          compose_rows<9>, compose_rows<10>, compose_rows<11>};

}  // namespace

QOR_AVX2 void alpha_comp_8u_c4(const uint8_t* src_a, int src_a_step, const uint8_t* src_b,
                               int src_b_step, uint8_t* dst, int dst_step, IppiSize roi, int op) {
  const int vector_width = roi.width & ~7;
  if (vector_width > 0) {
    kRowRoutines[op](src_a, src_a_step, src_b, src_b_step, dst, dst_step, vector_width, roi.height);
    _mm256_zeroupper();
  }
  if (vector_width < roi.width)
    ref::alpha_comp_8u_c4(src_a + 4 * vector_width, src_a_step, src_b + 4 * vector_width,
                          src_b_step, dst + 4 * vector_width, dst_step,
                          {roi.width - vector_width, roi.height}, op);
}

}  // namespace qor::avx2
