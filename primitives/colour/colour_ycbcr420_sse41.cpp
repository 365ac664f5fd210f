// SSE4.1 YCbCr 4:2:0: eight 2 x 2 blocks (sixteen pixels of two rows) per step in 32-bit lanes,
// the reference finishing the last blocks. Same bytes as ref::.
#include <cstddef>

#include "primitives/colour/colour_simd_sse41.h"
#include "primitives/colour/colour_variants.h"

namespace qor::sse41 {

namespace {
// Two signed 16-bit factors in one lane, for madd: lo on the low half, hi on the high half.
QOR_SSE41 inline __m128i factors(int lo, int hi) {
  return _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16 |
                                         static_cast<uint16_t>(lo)));
}

// Y of four pixels: 6423 b + 16843 r in one madd; 33030 g does not fit a 16-bit factor, so 2g
// meets 16515, beside 64 x 16896 = 1081344, the offset.
QOR_SSE41 inline __m128i luma4(__m128i px) {
  const __m128i br = _mm_and_si128(px, _mm_set1_epi32(0x00FF00FF));
  const __m128i g2 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(px, 7), _mm_set1_epi32(0x1FE)),
                                  _mm_set1_epi32(64 << 16));
  const __m128i sum = _mm_add_epi32(_mm_madd_epi16(br, factors(6423, 16843)),
                                    _mm_madd_epi16(g2, factors(16515, 16896)));
  return _mm_srli_epi32(sum, 16);
}

// Sums of the four channel values of neighbouring pixel pairs of one row pair, per pair: the
// 2 x 2 block sums of four blocks in block order.
QOR_SSE41 inline __m128i block_sums(__m128i t0, __m128i b0, __m128i t1, __m128i b1) {
  return _mm_hadd_epi32(_mm_add_epi32(t0, b0), _mm_add_epi32(t1, b1));
}

// Cb (or Cr) of four blocks from their b and r sums (16-bit halves) and g sums beside 2048:
// 2048 x 16400 = 33587200, the offset.
QOR_SSE41 inline __m128i chroma4(__m128i br, __m128i g, __m128i br_factors, __m128i g_factors) {
  return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(br, br_factors), _mm_madd_epi16(g, g_factors)),
                        18);
}
}  // namespace

QOR_SSE41 void bgr_to_ycbcr420_8u_ac4p3(const uint8_t* src, int src_step, uint8_t* const dst[3],
                                        const int dst_step[3], IppiSize roi) {
  const int blocks = roi.width / 2;
  const int vector_blocks = blocks & ~7;
  const __m128i low_bytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i green_offset = _mm_set1_epi32(2048 << 16);
  const __m128i cb_br = factors(28770, -9699), cb_g = factors(-19071, 16400);
  const __m128i cr_br = factors(-4653, 28770), cr_g = factors(-24117, 16400);
  for (int j = 0; j < roi.height / 2; ++j) {
    const uint8_t* top = src + std::ptrdiff_t{2 * j} * src_step;
    const uint8_t* bottom = top + src_step;
    uint8_t* y_top = dst[0] + std::ptrdiff_t{2 * j} * dst_step[0];
    uint8_t* y_bottom = y_top + dst_step[0];
    uint8_t* cb = dst[1] + std::ptrdiff_t{j} * dst_step[1];
    uint8_t* cr = dst[2] + std::ptrdiff_t{j} * dst_step[2];
    for (int i = 0; i < vector_blocks; i += 8) {
      __m128i t[4], b[4];
      for (int k = 0; k < 4; ++k) {
        t[k] = load4(top + 8 * i + 16 * k);
        b[k] = load4(bottom + 8 * i + 16 * k);
      }
      store4(y_top + 2 * i, pack_bytes(luma4(t[0]), luma4(t[1]), luma4(t[2]), luma4(t[3])));
      store4(y_bottom + 2 * i, pack_bytes(luma4(b[0]), luma4(b[1]), luma4(b[2]), luma4(b[3])));
      __m128i u[2], v[2];
      for (int h = 0; h < 2; ++h) {
        const __m128i* th = t + 2 * h;
        const __m128i* bh = b + 2 * h;
        // Column sums of b and r in the 16-bit halves of each lane (at most 510 each, no carry
        // between halves), then neighbouring columns: block sums of at most 1020.
        const __m128i br =
            block_sums(_mm_and_si128(th[0], low_bytes), _mm_and_si128(bh[0], low_bytes),
                       _mm_and_si128(th[1], low_bytes), _mm_and_si128(bh[1], low_bytes));
        const __m128i g = _mm_or_si128(
            block_sums(channel(th[0], 1), channel(bh[0], 1), channel(th[1], 1), channel(bh[1], 1)),
            green_offset);
        u[h] = chroma4(br, g, cb_br, cb_g);
        v[h] = chroma4(br, g, cr_br, cr_g);
      }
      const __m128i uv = pack_bytes(u[0], u[1], v[0], v[1]);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + i), uv);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + i), _mm_unpackhi_epi64(uv, uv));
    }
  }
  if (vector_blocks < blocks) {
    uint8_t* const planes[3] = {dst[0] + 2 * vector_blocks, dst[1] + vector_blocks,
                                dst[2] + vector_blocks};
    ref::bgr_to_ycbcr420_8u_ac4p3(src + 8 * vector_blocks, src_step, planes, dst_step,
                                  {roi.width - 2 * vector_blocks, roi.height});
  }
}

namespace {
// 4 pixels: (luma term + chroma term) >> 16, saturated to 0..255.
QOR_SSE41 inline __m128i clamp_shift(__m128i luma_term, __m128i chroma_term) {
  const __m128i value = _mm_srai_epi32(_mm_add_epi32(luma_term, chroma_term), 16);
  return _mm_max_epi32(_mm_min_epi32(value, _mm_set1_epi32(255)), _mm_setzero_si128());
}
}  // namespace

QOR_SSE41 void ycbcr420_to_bgr_8u_p3c4(const uint8_t* const src[3], const int src_step[3],
                                       uint8_t* dst, int dst_step, IppiSize roi, uint8_t alpha) {
  const int blocks = roi.width / 2;
  const int vector_blocks = blocks & ~7;
  const __m128i alpha_byte = _mm_set1_epi32(static_cast<int>(uint32_t{alpha} << 24));
  const __m128i rounding = _mm_set1_epi32(32768);
  const __m128i bias = _mm_set1_epi32(128);
  for (int j = 0; j < roi.height / 2; ++j) {
    const uint8_t* cb = src[1] + std::ptrdiff_t{j} * src_step[1];
    const uint8_t* cr = src[2] + std::ptrdiff_t{j} * src_step[2];
    for (int i = 0; i < vector_blocks; i += 8) {
      const __m128i cb8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + i));
      const __m128i cr8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + i));
      // Chroma terms of the blocks, rounding included, each repeated for its two columns:
      // quarter q covers pixels 4q .. 4q + 3 of the sixteen.
      __m128i blue[4], green[4], red[4];
      const __m128i cb_half[2] = {cb8, _mm_srli_si128(cb8, 4)};
      const __m128i cr_half[2] = {cr8, _mm_srli_si128(cr8, 4)};
      for (int h = 0; h < 2; ++h) {
        const __m128i u = _mm_sub_epi32(_mm_cvtepu8_epi32(cb_half[h]), bias);
        const __m128i v = _mm_sub_epi32(_mm_cvtepu8_epi32(cr_half[h]), bias);
        const __m128i to_blue = _mm_add_epi32(_mm_mullo_epi32(u, _mm_set1_epi32(132186)), rounding);
        const __m128i to_green =
            _mm_add_epi32(_mm_add_epi32(_mm_mullo_epi32(v, _mm_set1_epi32(-53281)),
                                        _mm_mullo_epi32(u, _mm_set1_epi32(-25690))),
                          rounding);
        const __m128i to_red = _mm_add_epi32(_mm_mullo_epi32(v, _mm_set1_epi32(104595)), rounding);
        blue[2 * h] = _mm_shuffle_epi32(to_blue, 0x50);
        blue[2 * h + 1] = _mm_shuffle_epi32(to_blue, 0xFA);
        green[2 * h] = _mm_shuffle_epi32(to_green, 0x50);
        green[2 * h + 1] = _mm_shuffle_epi32(to_green, 0xFA);
        red[2 * h] = _mm_shuffle_epi32(to_red, 0x50);
        red[2 * h + 1] = _mm_shuffle_epi32(to_red, 0xFA);
      }
      for (int row = 2 * j; row < 2 * j + 2; ++row) {
        const __m128i y16 = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(src[0] + std::ptrdiff_t{row} * src_step[0] + 2 * i));
        const __m128i y_quarter[4] = {y16, _mm_srli_si128(y16, 4), _mm_srli_si128(y16, 8),
                                      _mm_srli_si128(y16, 12)};
        uint8_t* out = dst + std::ptrdiff_t{row} * dst_step + 8 * i;
        for (int q = 0; q < 4; ++q) {
          const __m128i y = _mm_cvtepu8_epi32(y_quarter[q]);
          const __m128i luma_term =
              _mm_mullo_epi32(_mm_sub_epi32(y, _mm_set1_epi32(16)), _mm_set1_epi32(76284));
          const __m128i pixels = _mm_or_si128(
              _mm_or_si128(clamp_shift(luma_term, blue[q]),
                           _mm_slli_epi32(clamp_shift(luma_term, green[q]), 8)),
              _mm_or_si128(_mm_slli_epi32(clamp_shift(luma_term, red[q]), 16), alpha_byte));
          store4(out + 16 * q, pixels);
        }
      }
    }
  }
  if (vector_blocks < blocks) {
    const uint8_t* const planes[3] = {src[0] + 2 * vector_blocks, src[1] + vector_blocks,
                                      src[2] + vector_blocks};
    ref::ycbcr420_to_bgr_8u_p3c4(planes, src_step, dst + 8 * vector_blocks, dst_step,
                                 {roi.width - 2 * vector_blocks, roi.height}, alpha);
  }
}

}  // namespace qor::sse41
