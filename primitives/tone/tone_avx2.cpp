// AVX2 tone loops: the 256-entry table remap with 32-bit gathers, the row sums of the mean,
// and saturated channel offsets. Integer work only; same bytes and sums as ref::.
#include <immintrin.h>

#include <cstddef>
#include <memory>
#include <new>

#include "primitives/tone/tone_variants.h"

namespace qor::avx2 {

namespace {

QOR_AVX2 inline __m256i load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
QOR_AVX2 inline void store(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

}  // namespace

// Eight pixels per step, looked up with 32-bit gathers. Byte 2 reads its own copy of the table,
// shifted to its place. Bytes 0 and 1 read either their own copies too or, on regions large
// enough to pay for building it, one table of all 65536 byte pairs: one gather for both.
QOR_AVX2 void remap_colour_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                  IppiSize roi, const uint8_t table[256], AlphaSource alpha) {
  alignas(32) int32_t shifted[3][256];
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i)
      shifted[c][i] = static_cast<int32_t>(uint32_t{table[i]} << (8 * c));
  // Entry i = table[i & 255] | table[i >> 8] << 8; a gather reads 4 bytes from entry i, so two
  // zero entries follow the last.
  std::unique_ptr<uint16_t[]> pairs;
  if (int64_t{roi.width} * roi.height >= kPairTablePixels) {
    pairs.reset(new (std::nothrow) uint16_t[65536 + 2]);
    if (pairs) {
      for (int i = 0; i < 65536; ++i)
        pairs[i] = static_cast<uint16_t>(table[i & 255] | table[i >> 8] << 8);
      pairs[65536] = pairs[65537] = 0;
    }
  }
  const __m256i byte_mask = _mm256_set1_epi32(0xFF);
  const __m256i pair_mask = _mm256_set1_epi32(0xFFFF);
  const __m256i alpha_mask = _mm256_set1_epi32(int(0xFF000000u));
  const int vector_width = roi.width & ~7;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += 8) {
      const __m256i px = load(in + 4 * x);
      __m256i low;
      if (pairs) {
        low = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(pairs.get()),
                                                      _mm256_and_si256(px, pair_mask), 2),
                               pair_mask);
      } else {
        low = _mm256_or_si256(
            _mm256_i32gather_epi32(shifted[0], _mm256_and_si256(px, byte_mask), 4),
            _mm256_i32gather_epi32(shifted[1],
                                   _mm256_and_si256(_mm256_srli_epi32(px, 8), byte_mask), 4));
      }
      const __m256i c2 = _mm256_i32gather_epi32(
          shifted[2], _mm256_and_si256(_mm256_srli_epi32(px, 16), byte_mask), 4);
      const __m256i keep = alpha == AlphaSource::kCopySource ? px : load(out + 4 * x);
      store(out + 4 * x,
            _mm256_or_si256(_mm256_or_si256(low, c2), _mm256_and_si256(keep, alpha_mask)));
    }
  }
  if (vector_width < roi.width)
    ref::remap_colour_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                             {roi.width - vector_width, roi.height}, table, alpha);
}

namespace {
QOR_AVX2 inline uint32_t horizontal_sum(__m256i v) {
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(s));
}
}  // namespace

QOR_AVX2 void sum_rows_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, double sums[3]) {
  const int vector_width = roi.width & ~7;
  const __m256i low_bytes = _mm256_set1_epi32(0x00FF00FF);
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    // Bytes 0 and 2 gather in the 16-bit halves of each lane for at most 256 steps (255 x 256
    // fits 16 bits), then move to 32-bit lanes; byte 1 goes to 32-bit lanes directly. Integer
    // sums wrap modulo 2^32 like the reference's, whatever the order.
    __m256i sum0 = _mm256_setzero_si256(), sum1 = sum0, sum2 = sum0;
    int x = 0;
    while (x < vector_width) {
      const int stop = vector_width - x > 8 * 256 ? x + 8 * 256 : vector_width;
      __m256i pairs = _mm256_setzero_si256();
      for (; x < stop; x += 8) {
        const __m256i px = load(in + 4 * x);
        pairs = _mm256_add_epi16(pairs, _mm256_and_si256(px, low_bytes));
        sum1 = _mm256_add_epi32(
            sum1, _mm256_and_si256(_mm256_srli_epi32(px, 8), _mm256_set1_epi32(0xFF)));
      }
      sum0 = _mm256_add_epi32(sum0, _mm256_and_si256(pairs, _mm256_set1_epi32(0xFFFF)));
      sum2 = _mm256_add_epi32(sum2, _mm256_srli_epi32(pairs, 16));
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
QOR_AVX2 inline __m256i factors(int lo, int hi) {
  return _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16 |
                                            static_cast<uint16_t>(lo)));
}
// n / d truncated toward zero, as trunc(n x (1/d)) in single precision, for the numerators of
// the scan (|n| at most 1275000, quotients at most 255): n is exact in float and 1/d rounds
// upward for d = 1000 and 10000, so a multiple of d never falls below its quotient; the
// product's error (under 7e-5 here) stays short of the 1/d that separates n = d k - 1 from k.
QOR_AVX2 inline __m256i divide(__m256i n, float reciprocal) {
  return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), _mm256_set1_ps(reciprocal)));
}
}  // namespace

QOR_AVX2 void near_white_sums_8u_ac4(const uint8_t* src, int src_step, IppiSize roi,
                                     NearWhiteSums* sums) {
  const int vector_width = roi.width & ~7;
  const __m256i low_bytes = _mm256_set1_epi32(0x00FF00FF);
  __m256i count = _mm256_setzero_si256(), sum_cb = count, sum_cr = count;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    for (int x = 0; x < vector_width; x += 8) {
      const __m256i px = load(in + 4 * x);
      const __m256i c02 = _mm256_and_si256(px, low_bytes);  // c0 and c2 in 16-bit halves
      const __m256i c1 = _mm256_and_si256(_mm256_srli_epi32(px, 8), _mm256_set1_epi32(0xFF));
      const __m256i luma = divide(_mm256_add_epi32(_mm256_madd_epi16(c02, factors(299, 114)),
                                                   _mm256_madd_epi16(c1, factors(587, 0))),
                                  1.0f / 1000.0f);
      const __m256i cb = divide(_mm256_add_epi32(_mm256_madd_epi16(c02, factors(-1687, 5000)),
                                                 _mm256_madd_epi16(c1, factors(-3313, 0))),
                                1.0f / 10000.0f);
      const __m256i cr = divide(_mm256_add_epi32(_mm256_madd_epi16(c02, factors(5000, -813)),
                                                 _mm256_madd_epi16(c1, factors(-4187, 0))),
                                1.0f / 10000.0f);
      const __m256i abs_cb = _mm256_abs_epi32(cb), abs_cr = _mm256_abs_epi32(cr);
      const __m256i limit = _mm256_set1_epi32(30);
      __m256i near_white = _mm256_cmpgt_epi32(luma, _mm256_set1_epi32(120));
      near_white = _mm256_and_si256(near_white, _mm256_cmpgt_epi32(limit, abs_cb));
      near_white = _mm256_and_si256(near_white, _mm256_cmpgt_epi32(limit, abs_cr));
      near_white = _mm256_and_si256(
          near_white, _mm256_cmpgt_epi32(_mm256_sub_epi32(_mm256_sub_epi32(luma, abs_cr), abs_cb),
                                         _mm256_set1_epi32(180)));
      // Lane sums wrap modulo 2^32 like the reference's sums, whatever the order.
      count = _mm256_sub_epi32(count, near_white);
      sum_cb = _mm256_add_epi32(sum_cb, _mm256_and_si256(cb, near_white));
      sum_cr = _mm256_add_epi32(sum_cr, _mm256_and_si256(cr, near_white));
    }
  }
  sums->count += horizontal_sum(count);
  sums->cb += horizontal_sum(sum_cb);
  sums->cr += horizontal_sum(sum_cr);
  if (vector_width < roi.width)
    ref::near_white_sums_8u_ac4(src + 4 * vector_width, src_step,
                                {roi.width - vector_width, roi.height}, sums);
}

QOR_AVX2 void add_offsets_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                 IppiSize roi, const int offset[3]) {
  // An offset beyond +-255 saturates every byte as +-255 does, so each splits into a byte to
  // add and a byte to subtract, both with unsigned saturation; byte 3 gets neither.
  uint8_t up[4] = {0, 0, 0, 0}, down[4] = {0, 0, 0, 0};
  for (int c = 0; c < 3; ++c) {
    const int64_t k = offset[c];
    up[c] = static_cast<uint8_t>(k > 255 ? 255 : k < 0 ? 0 : k);
    down[c] = static_cast<uint8_t>(-k > 255 ? 255 : -k < 0 ? 0 : -k);
  }
  const __m256i add = _mm256_set1_epi32(static_cast<int>(up[0] | up[1] << 8 | up[2] << 16));
  const __m256i sub = _mm256_set1_epi32(static_cast<int>(down[0] | down[1] << 8 | down[2] << 16));
  const int vector_width = roi.width & ~7;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += 8)
      store(out + 4 * x, _mm256_subs_epu8(_mm256_adds_epu8(load(in + 4 * x), add), sub));
  }
  if (vector_width < roi.width)
    ref::add_offsets_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                            {roi.width - vector_width, roi.height}, offset);
}

}  // namespace qor::avx2
