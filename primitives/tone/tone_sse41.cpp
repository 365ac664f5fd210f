// SSE4.1 tone loops: the 256-entry table remap (a whole pixel at a time), the row sums of the
// mean, the near-white scan and saturated channel offsets. Integer work only; same bytes and sums
// as ref::.
#include <smmintrin.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "primitives/tone/tone_variants.h"

namespace qor::sse41 {

namespace {

QOR_SSE41 inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
QOR_SSE41 inline void store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

QOR_SSE41 inline uint32_t load_pixel(const uint8_t* p) {
  uint32_t px;
  std::memcpy(&px, p, 4);
  return px;
}

// One row, a pixel read whole into a 32-bit register. Bytes 0 and 1 come from one table of all
// byte pairs where there is one, else each from its own table. Byte 3, when it is kept, is not
// touched: bytes 0 and 1 are written as one 16-bit word and byte 2 alone. Each pixel is read
// before it is written: src may be dst.
template <bool kPairs>
QOR_SSE41 inline void remap_row(const uint8_t* in, uint8_t* out, int width, const uint8_t* table,
                                const uint16_t* pairs, AlphaSource alpha) {
  for (int x = 0; x < width; ++x) {
    const uint32_t px = load_pixel(in + 4 * x);
    uint16_t low;
    if constexpr (kPairs)
      low = pairs[px & 0xFFFF];
    else
      low = static_cast<uint16_t>(table[px & 0xFF] | table[(px >> 8) & 0xFF] << 8);
    const uint8_t high = table[(px >> 16) & 0xFF];
    if (alpha == AlphaSource::kCopySource) {
      const uint32_t pixel = low | uint32_t{high} << 16 | (px & 0xFF000000u);
      std::memcpy(out + 4 * x, &pixel, 4);
    } else {
      std::memcpy(out + 4 * x, &low, 2);
      out[4 * x + 2] = high;
    }
  }
}

}  // namespace

// Table lookups have no vector form below AVX2 (no gather). What pays here is the one lookup for
// bytes 0 and 1 on regions large enough to pay for building the pair table; below that size the
// loop runs about as fast as the reference.
QOR_SSE41 void remap_colour_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                   IppiSize roi, const uint8_t table[256], AlphaSource alpha) {
  // Entry i = table[i & 255] | table[i >> 8] << 8.
  std::unique_ptr<uint16_t[]> pairs;
  if (int64_t{roi.width} * roi.height >= kPairTablePixels) {
    pairs.reset(new (std::nothrow) uint16_t[65536]);
    if (pairs) {
      for (int i = 0; i < 65536; ++i)
        pairs[i] = static_cast<uint16_t>(table[i & 255] | table[i >> 8] << 8);
    }
  }
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    if (pairs)
      remap_row<true>(in, out, roi.width, table, pairs.get(), alpha);
    else
      remap_row<false>(in, out, roi.width, table, nullptr, alpha);
  }
}

namespace {
QOR_SSE41 inline uint32_t horizontal_sum(__m128i s) {
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(s));
}
}  // namespace

QOR_SSE41 void sum_rows_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, double sums[3]) {
  const int vector_width = roi.width & ~3;
  const __m128i low_bytes = _mm_set1_epi32(0x00FF00FF);
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    // Bytes 0 and 2 gather in the 16-bit halves of each lane for at most 256 steps (255 x 256
    // fits 16 bits), then move to 32-bit lanes; byte 1 goes to 32-bit lanes directly. Integer
    // sums wrap modulo 2^32 like the reference's, whatever the order.
    __m128i sum0 = _mm_setzero_si128(), sum1 = sum0, sum2 = sum0;
    int x = 0;
    while (x < vector_width) {
      const int stop = vector_width - x > 4 * 256 ? x + 4 * 256 : vector_width;
      __m128i pairs = _mm_setzero_si128();
      for (; x < stop; x += 4) {
        const __m128i px = load(in + 4 * x);
        pairs = _mm_add_epi16(pairs, _mm_and_si128(px, low_bytes));
        sum1 = _mm_add_epi32(sum1, _mm_and_si128(_mm_srli_epi32(px, 8), _mm_set1_epi32(0xFF)));
      }
      sum0 = _mm_add_epi32(sum0, _mm_and_si128(pairs, _mm_set1_epi32(0xFFFF)));
      sum2 = _mm_add_epi32(sum2, _mm_srli_epi32(pairs, 16));
    }
    uint32_t row[3] = {horizontal_sum(sum0), horizontal_sum(sum1), horizontal_sum(sum2)};
    for (; x < roi.width; ++x)
      for (int c = 0; c < 3; ++c)
        row[c] += in[4 * x + c];
    for (int c = 0; c < 3; ++c)
      sums[c] += static_cast<double>(row[c]);
  }
}

namespace {
// Two signed 16-bit factors in one lane, for madd: lo on the low half, hi on the high half.
QOR_SSE41 inline __m128i factors(int lo, int hi) {
  return _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16 |
                                         static_cast<uint16_t>(lo)));
}
// n / d truncated toward zero, as trunc(n x (1/d)) in single precision, for the numerators of
// the scan (|n| at most 1275000, quotients at most 255): n is exact in float and 1/d rounds
// upward for d = 1000 and 10000, so a multiple of d never falls below its quotient; the
// product's error (under 7e-5 here) stays short of the 1/d that separates n = d k - 1 from k.
QOR_SSE41 inline __m128i divide(__m128i n, float reciprocal) {
  return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(n), _mm_set1_ps(reciprocal)));
}
}  // namespace

QOR_SSE41 void near_white_sums_8u_ac4(const uint8_t* src, int src_step, IppiSize roi,
                                      NearWhiteSums* sums) {
  const int vector_width = roi.width & ~3;
  const __m128i low_bytes = _mm_set1_epi32(0x00FF00FF);
  __m128i count = _mm_setzero_si128(), sum_cb = count, sum_cr = count;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    for (int x = 0; x < vector_width; x += 4) {
      const __m128i px = load(in + 4 * x);
      const __m128i c02 = _mm_and_si128(px, low_bytes);  // c0 and c2 in 16-bit halves
      const __m128i c1 = _mm_and_si128(_mm_srli_epi32(px, 8), _mm_set1_epi32(0xFF));
      const __m128i luma = divide(_mm_add_epi32(_mm_madd_epi16(c02, factors(299, 114)),
                                                _mm_madd_epi16(c1, factors(587, 0))),
                                  1.0f / 1000.0f);
      const __m128i cb = divide(_mm_add_epi32(_mm_madd_epi16(c02, factors(-1687, 5000)),
                                              _mm_madd_epi16(c1, factors(-3313, 0))),
                                1.0f / 10000.0f);
      const __m128i cr = divide(_mm_add_epi32(_mm_madd_epi16(c02, factors(5000, -813)),
                                              _mm_madd_epi16(c1, factors(-4187, 0))),
                                1.0f / 10000.0f);
      const __m128i abs_cb = _mm_abs_epi32(cb), abs_cr = _mm_abs_epi32(cr);
      const __m128i limit = _mm_set1_epi32(30);
      __m128i near_white = _mm_cmpgt_epi32(luma, _mm_set1_epi32(120));
      near_white = _mm_and_si128(near_white, _mm_cmpgt_epi32(limit, abs_cb));
      near_white = _mm_and_si128(near_white, _mm_cmpgt_epi32(limit, abs_cr));
      near_white = _mm_and_si128(
          near_white,
          _mm_cmpgt_epi32(_mm_sub_epi32(_mm_sub_epi32(luma, abs_cr), abs_cb), _mm_set1_epi32(180)));
      // Lane sums wrap modulo 2^32 like the reference's sums, whatever the order.
      count = _mm_sub_epi32(count, near_white);
      sum_cb = _mm_add_epi32(sum_cb, _mm_and_si128(cb, near_white));
      sum_cr = _mm_add_epi32(sum_cr, _mm_and_si128(cr, near_white));
    }
  }
  sums->count += horizontal_sum(count);
  sums->cb += horizontal_sum(sum_cb);
  sums->cr += horizontal_sum(sum_cr);
  if (vector_width < roi.width)
    ref::near_white_sums_8u_ac4(src + 4 * vector_width, src_step,
                                {roi.width - vector_width, roi.height}, sums);
}

QOR_SSE41 void add_offsets_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                  IppiSize roi, const int offset[3]) {
  // An offset beyond +-255 saturates every byte as +-255 does, so each splits into a byte to
  // add and a byte to subtract, both with unsigned saturation; byte 3 gets neither.
  uint8_t up[4] = {0, 0, 0, 0}, down[4] = {0, 0, 0, 0};
  for (int c = 0; c < 3; ++c) {
    const int64_t k = offset[c];
    up[c] = static_cast<uint8_t>(k > 255 ? 255 : k < 0 ? 0 : k);
    down[c] = static_cast<uint8_t>(-k > 255 ? 255 : -k < 0 ? 0 : -k);
  }
  const __m128i add = _mm_set1_epi32(static_cast<int>(up[0] | up[1] << 8 | up[2] << 16));
  const __m128i sub = _mm_set1_epi32(static_cast<int>(down[0] | down[1] << 8 | down[2] << 16));
  const int vector_width = roi.width & ~3;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += 4)
      store(out + 4 * x, _mm_subs_epu8(_mm_adds_epu8(load(in + 4 * x), add), sub));
  }
  if (vector_width < roi.width)
    ref::add_offsets_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                            {roi.width - vector_width, roi.height}, offset);
}

}  // namespace qor::sse41
