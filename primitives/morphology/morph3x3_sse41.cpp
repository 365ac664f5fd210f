// SSE4.1 3 x 3 dilation and erosion rows: four pixels per step, column extremes of the three
// rows at the three neighbouring positions. AC4 blends the destination's own alpha back in.
// Same bytes as ref::.
#include <smmintrin.h>

#include "primitives/morphology/morphology_variants.h"

namespace qor::sse41 {
namespace {

// An unaligned 16-byte load holds four four-byte pixels.
QOR_SSE41 inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <bool kMax>
QOR_SSE41 inline __m128i pick(__m128i a, __m128i b) {
  // This is a per-byte unsigned maximum or minimum, matching std::max or std::min on uint8_t in
  // ref::.
  return kMax ? _mm_max_epu8(a, b) : _mm_min_epu8(a, b);
}

template <bool kMax>
QOR_SSE41 inline __m128i column(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                                int i) {
  // Gives the extreme of the three rows at byte offset i, for all 16 bytes at once.
  return pick<kMax>(pick<kMax>(load(above + i), load(centre + i)), load(below + i));
}

template <bool kMax, bool kKeepAlpha>
QOR_SSE41 inline void morph_row(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                                uint8_t* out, int width) {
  // Rounds width down to a multiple of 4 pixels. A width of 10 gives 8, leaving 2 pixels for
  // ref::.
  const int vector_width = width & ~3;
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (int x = 0; x < vector_width; x += 4) {
    const int i = 4 * x;
    // The offsets -4, 0 and +4 bytes give every one of the four pixels its left, own and right
    // columns in one step.
    __m128i value = pick<kMax>(pick<kMax>(column<kMax>(above, centre, below, i - 4),
                                          column<kMax>(above, centre, below, i)),
                               column<kMax>(above, centre, below, i + 4));
    // The constant sets the top bit of byte 3 in each 32-bit lane. Blendv takes those bytes from
    // the destination loaded here before the store, so alpha keeps the destination's value.
    if (kKeepAlpha) value = _mm_blendv_epi8(value, load(out + i), alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), value);
  }
  if (vector_width < width) {
    const int i = 4 * vector_width;
    const int rest = width - vector_width;
    // The last width % 4 pixels go through the per-pixel rule of ref::, which gives the same
    // bytes.
    if (kKeepAlpha)
      (kMax ? ref::dilate3x3_row_8u_ac4 : ref::erode3x3_row_8u_ac4)(above + i, centre + i,
                                                                    below + i, out + i, rest);
    else
      (kMax ? ref::dilate3x3_row_8u_c4 : ref::erode3x3_row_8u_c4)(above + i, centre + i, below + i,
                                                                  out + i, rest);
  }
}

}  // namespace

QOR_SSE41 void dilate3x3_row_8u_c4(const uint8_t* above, const uint8_t* centre,
                                   const uint8_t* below, uint8_t* out, int width) {
  morph_row<true, false>(above, centre, below, out, width);
}
QOR_SSE41 void erode3x3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                                  uint8_t* out, int width) {
  morph_row<false, false>(above, centre, below, out, width);
}
QOR_SSE41 void dilate3x3_row_8u_ac4(const uint8_t* above, const uint8_t* centre,
                                    const uint8_t* below, uint8_t* out, int width) {
  morph_row<true, true>(above, centre, below, out, width);
}
QOR_SSE41 void erode3x3_row_8u_ac4(const uint8_t* above, const uint8_t* centre,
                                   const uint8_t* below, uint8_t* out, int width) {
  morph_row<false, true>(above, centre, below, out, width);
}

// Subtracts per byte and stops at zero, so 10 minus 200 gives 0. Sixteen bytes are handled per
// step, and ref:: takes the remaining 0 to 15 bytes.
QOR_SSE41 void subtract_sat_8u(const uint8_t* a, const uint8_t* b, uint8_t* out, int count) {
  int i = 0;
  for (; i + 16 <= count; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_subs_epu8(load(a + i), load(b + i)));
  ref::subtract_sat_8u(a + i, b + i, out + i, count - i);
}

}  // namespace qor::sse41
