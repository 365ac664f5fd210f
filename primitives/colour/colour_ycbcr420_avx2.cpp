// AVX2 YCbCr 4:2:0: eight 2 x 2 blocks (sixteen pixels of two rows) per step in 32-bit lanes,
// the reference finishing the last blocks. Same bytes as ref::.
#include <cstddef>

#include "primitives/colour/colour_simd.h"
#include "primitives/colour/colour_variants.h"

namespace qor::avx2 {

namespace {
// Two signed 16-bit factors in one lane, for madd: lo on the low half, hi on the high half.
QOR_AVX2 inline __m256i factors(int lo, int hi) {
  // Packs hi << 16 | lo through uint16_t, so negative factors become their two's-complement
  // halves; madd_epi16 multiplies signed 16-bit halves and adds the pair, giving lo x low half +
  // hi x high half per lane.
  return _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16 |
                                            static_cast<uint16_t>(lo)));
}

// Y of eight pixels: 6423 b + 16843 r in one madd; 33030 g does not fit a 16-bit factor, so 2g
// meets 16515, beside 64 x 16896 = 1081344, the offset.
QOR_AVX2 inline __m256i luma8(__m256i px) {
  // Keeps bytes 0 and 2: b in the low 16 bits, r in the high 16 bits of each lane.
  const __m256i br = _mm256_and_si256(px, _mm256_set1_epi32(0x00FF00FF));
  // Shifting by 7 puts g at bits 1..8 and the mask keeps 2g in the low half; the high half holds
  // 64, so the second madd adds 33030 g + 1081344 exactly as the reference does.
  const __m256i g2 =
      _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(px, 7), _mm256_set1_epi32(0x1FE)),
                      _mm256_set1_epi32(64 << 16));
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(br, factors(6423, 16843)),
                                       _mm256_madd_epi16(g2, factors(16515, 16896)));
  // The sum is never negative and at most 15436824, so a logical shift matches the reference's >>
  // 16.
  return _mm256_srli_epi32(sum, 16);
}

// Y of sixteen pixels as sixteen bytes.
QOR_AVX2 inline void store_luma16(uint8_t* out, __m256i first, __m256i second) {
  // packs works per 128-bit half, leaving first 0-3, second 0-3 | first 4-7, second 4-7; 0xD8
  // swaps the middle quadwords to first 0-7 | second 0-7, and after packus the low eight bytes of
  // each half are the sixteen lumas in order.
  const __m256i words =
      _mm256_permute4x64_epi64(_mm256_packs_epi32(luma8(first), luma8(second)), 0xD8);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(out),
      _mm_unpacklo_epi64(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1)));
}
}  // namespace

// Vector steps take blocks in groups of eight (64 bytes, sixteen pixels of each source row), and
// the reference converts what is left: width 37 gives 18 blocks, 16 vectorised and a 5-wide tail
// of which the reference converts two blocks.
QOR_AVX2 void bgr_to_ycbcr420_8u_ac4p3(const uint8_t* src, int src_step, uint8_t* const dst[3],
                                       const int dst_step[3], IppiSize roi) {
  const int blocks = roi.width / 2;
  const int vector_blocks = blocks & ~7;
  const __m256i low_bytes = _mm256_set1_epi32(0x00FF00FF);
  // hadd leaves the blocks as 0 1 4 5 | 2 3 6 7.
  const __m256i block_order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
  for (int j = 0; j < roi.height / 2; ++j) {
    const uint8_t* top = src + std::ptrdiff_t{2 * j} * src_step;
    const uint8_t* bottom = top + src_step;
    uint8_t* y_top = dst[0] + std::ptrdiff_t{2 * j} * dst_step[0];
    uint8_t* y_bottom = y_top + dst_step[0];
    uint8_t* cb = dst[1] + std::ptrdiff_t{j} * dst_step[1];
    uint8_t* cr = dst[2] + std::ptrdiff_t{j} * dst_step[2];
    for (int i = 0; i < vector_blocks; i += 8) {
      // t0 and b0 hold pixels 0..7, t1 and b1 pixels 8..15 of the two rows.
      const __m256i t0 = load8(top + 8 * i), t1 = load8(top + 8 * i + 32);
      const __m256i b0 = load8(bottom + 8 * i), b1 = load8(bottom + 8 * i + 32);
      store_luma16(y_top + 2 * i, t0, t1);
      store_luma16(y_bottom + 2 * i, b0, b1);
      // Column sums of b and r in the 16-bit halves of each lane (at most 510 each, no carry
      // between halves), then neighbouring columns: block sums of at most 1020.
      const __m256i br = _mm256_hadd_epi32(
          _mm256_add_epi32(_mm256_and_si256(t0, low_bytes), _mm256_and_si256(b0, low_bytes)),
          _mm256_add_epi32(_mm256_and_si256(t1, low_bytes), _mm256_and_si256(b1, low_bytes)));
      // g beside 2048: 2048 x 16400 = 33587200, the offset.
      const __m256i g =
          _mm256_or_si256(_mm256_hadd_epi32(_mm256_add_epi32(channel(t0, 1), channel(b0, 1)),
                                            _mm256_add_epi32(channel(t1, 1), channel(b1, 1))),
                          _mm256_set1_epi32(2048 << 16));
      // Same numerator as the reference's Cb, 28770 sb - 9699 sr from br plus -19071 sg + 16400 x
      // 2048 from g, so the shift by 18 gives identical bytes, all in 16..240.
      const __m256i u =
          _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(br, factors(28770, -9699)),
                                             _mm256_madd_epi16(g, factors(-19071, 16400))),
                            18);
      // Cr weighs the b sums by -4653 and the r sums by 28770.
      const __m256i v =
          _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(br, factors(-4653, 28770)),
                                             _mm256_madd_epi16(g, factors(-24117, 16400))),
                            18);
      // Eight chroma bytes per step, in block order after the permute.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + i),
                       pack_bytes8(_mm256_permutevar8x32_epi32(u, block_order)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + i),
                       pack_bytes8(_mm256_permutevar8x32_epi32(v, block_order)));
    }
  }
  if (vector_blocks < blocks) {
    // Moves each plane past the vectorised blocks: two luma bytes, one chroma byte and eight
    // source bytes per block; rows stay the same, and passing the remaining width leaves any odd
    // column for the reference to drop.
    uint8_t* const planes[3] = {dst[0] + 2 * vector_blocks, dst[1] + vector_blocks,
                                dst[2] + vector_blocks};
    ref::bgr_to_ycbcr420_8u_ac4p3(src + 8 * vector_blocks, src_step, planes, dst_step,
                                  {roi.width - 2 * vector_blocks, roi.height});
  }
}

namespace {
// 8 pixels: (luma term + chroma term) >> 16, saturated to 0..255.
QOR_AVX2 inline __m256i clamp_shift(__m256i luma_term, __m256i chroma_term) {
  // An arithmetic shift then the clamp give the reference's floor and saturate.
  const __m256i value = _mm256_srai_epi32(_mm256_add_epi32(luma_term, chroma_term), 16);
  return _mm256_max_epi32(_mm256_min_epi32(value, _mm256_set1_epi32(255)), _mm256_setzero_si256());
}
}  // namespace

QOR_AVX2 void ycbcr420_to_bgr_8u_p3c4(const uint8_t* const src[3], const int src_step[3],
                                      uint8_t* dst, int dst_step, IppiSize roi, uint8_t alpha) {
  // Each step reads eight Cb and eight Cr bytes and sixteen luma bytes per row, and writes sixteen
  // pixels (64 bytes) per row.
  const int blocks = roi.width / 2;
  const int vector_blocks = blocks & ~7;
  const __m256i alpha_byte = _mm256_set1_epi32(static_cast<int>(uint32_t{alpha} << 24));
  // Permute indices that repeat each block's term for its two pixel columns: blocks 0..3 feed
  // pixels 0..7, blocks 4..7 pixels 8..15.
  const __m256i first_half = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i second_half = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  const __m256i rounding = _mm256_set1_epi32(32768);
  for (int j = 0; j < roi.height / 2; ++j) {
    const uint8_t* cb = src[1] + std::ptrdiff_t{j} * src_step[1];
    const uint8_t* cr = src[2] + std::ptrdiff_t{j} * src_step[2];
    for (int i = 0; i < vector_blocks; i += 8) {
      const __m256i u = _mm256_sub_epi32(
          _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + i))),
          _mm256_set1_epi32(128));
      const __m256i v = _mm256_sub_epi32(
          _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + i))),
          _mm256_set1_epi32(128));
      // Chroma terms of the eight blocks, rounding included; exact in 32 bits.
      const __m256i to_blue =
          _mm256_add_epi32(_mm256_mullo_epi32(u, _mm256_set1_epi32(132186)), rounding);
      const __m256i to_green =
          _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(-53281)),
                                            _mm256_mullo_epi32(u, _mm256_set1_epi32(-25690))),
                           rounding);
      const __m256i to_red =
          _mm256_add_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(104595)), rounding);
      const __m256i halves[2] = {first_half, second_half};
      __m256i blue[2], green[2], red[2];
      // The terms are spread once per group and reused for both output rows.
      for (int h = 0; h < 2; ++h) {
        blue[h] = _mm256_permutevar8x32_epi32(to_blue, halves[h]);
        green[h] = _mm256_permutevar8x32_epi32(to_green, halves[h]);
        red[h] = _mm256_permutevar8x32_epi32(to_red, halves[h]);
      }
      for (int row = 2 * j; row < 2 * j + 2; ++row) {
        const __m128i y16 = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(src[0] + std::ptrdiff_t{row} * src_step[0] + 2 * i));
        uint8_t* out = dst + std::ptrdiff_t{row} * dst_step + 8 * i;
        for (int h = 0; h < 2; ++h) {
          // h 0 takes luma bytes 0..7, h 1 bytes 8..15 through an 8-byte shift.
          const __m256i y = _mm256_cvtepu8_epi32(h == 0 ? y16 : _mm_srli_si128(y16, 8));
          const __m256i luma_term = _mm256_mullo_epi32(_mm256_sub_epi32(y, _mm256_set1_epi32(16)),
                                                       _mm256_set1_epi32(76284));
          // Blue in byte 0, green in 1, red in 2 and alpha in 3, as the reference writes them; the
          // clamps keep each field within its byte, so the ORs never overlap.
          const __m256i pixels = _mm256_or_si256(
              _mm256_or_si256(clamp_shift(luma_term, blue[h]),
                              _mm256_slli_epi32(clamp_shift(luma_term, green[h]), 8)),
              _mm256_or_si256(_mm256_slli_epi32(clamp_shift(luma_term, red[h]), 16), alpha_byte));
          // Eight pixels per store, so h 1 writes 32 bytes further on.
          store8(out + 32 * h, pixels);
        }
      }
    }
  }
  // As in the forward kernel, the tail starts at the first block not covered by vector steps.
  if (vector_blocks < blocks) {
    const uint8_t* const planes[3] = {src[0] + 2 * vector_blocks, src[1] + vector_blocks,
                                      src[2] + vector_blocks};
    ref::ycbcr420_to_bgr_8u_p3c4(planes, src_step, dst + 8 * vector_blocks, dst_step,
                                 {roi.width - 2 * vector_blocks, roi.height}, alpha);
  }
}

}  // namespace qor::avx2
