// AVX2 resampling passes: two horizontal blocks of eight samples at once, one per 128-bit half
// (the byte shuffle stays within halves), and sixteen vertical samples per step. The sums are
// the reference's integer sums.
#include <immintrin.h>

#include <algorithm>

#include "platform/image/plane_kernels.h"
#include "platform/image/plane_resize_simd.h"

// Marks the functions of this file for AVX2 code generation one by one, so they may only be called
// on a processor that runs AVX2, which the per-process kernel choice ensures.
#define ZQ_AVX2 __attribute__((target("avx2")))

namespace zq::avx2 {
namespace {

// Blocks b (even) and b + 1 of kRows rows from their windows: sixteen samples per row. kGroups
// is the number of tap groups when known at compile time, else 0.
template <int kGroups, int kRows>
ZQ_AVX2 inline void horizontal_two_blocks(const __m256i* windows, const HorizontalPlan& plan, int b,
                                          int16_t* const* outs) {
  // A known kGroups lets the compiler unroll the group loop; 0 falls back to the plan's count at
  // run time.
  const int groups = kGroups > 0 ? kGroups : plan.groups;
  // acc[r][p] sums, per 32-bit lane, one sample's taps 4g + 2 (p % 2) and the next over all
  // groups; p / 2 picks samples 0-3 or 4-7 of each block.
  __m256i acc[kRows][4];
  for (int r = 0; r < kRows; ++r)
    for (int p = 0; p < 4; ++p)
      acc[r][p] = _mm256_setzero_si256();
  for (int g = 0; g < groups; ++g) {
    for (int p = 0; p < 4; ++p) {
      // The entries of blocks b and b + 1 are adjacent: one load gives both halves.
      const std::ptrdiff_t entry = pair_entry(b, groups, g, p);
      // Each shuffle byte pair is a window offset followed by 0x80, so the shuffle zero-extends
      // the tap bytes to 16-bit words, ready for the 16-bit multiply-add.
      const __m256i shuffle =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.shuffle + entry * kWindow));
      const __m256i weights = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(plan.pair_weights + entry * 2 * kTapGroup));
      for (int r = 0; r < kRows; ++r)
        acc[r][p] = _mm256_add_epi32(
            acc[r][p], _mm256_madd_epi16(_mm256_shuffle_epi8(windows[r], shuffle), weights));
    }
  }
  const __m256i round = _mm256_set1_epi32(1 << (kHorizontalShift - 1));
  for (int r = 0; r < kRows; ++r) {
    // acc[r][0] + acc[r][1] covers every tap of samples 0-3, since p = 0 and p = 1 hold the even
    // and odd tap pairs; rounding and shift then match the reference's (sum + 128) >> 8.
    const __m256i s03 = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_add_epi32(acc[r][0], acc[r][1]), round), kHorizontalShift);
    const __m256i s47 = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_add_epi32(acc[r][2], acc[r][3]), round), kHorizontalShift);
    // Halves: block b samples 0-7, block b + 1 samples 0-7.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outs[r] + b * kBlock),
                        _mm256_packs_epi32(s03, s47));
  }
}

// Reads 16 bytes at each pointer directly, so both windows must lie inside the row (kFitsInside).
ZQ_AVX2 inline __m256i load_two(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Walks the blocks in pairs. If both windows are inside the row, they load straight from it; if
// both fit but one reaches an edge, they come from block_window; otherwise each block goes on its
// own, by the SSE4.1 block kernel when it fits or by the reference when it does not.
template <int kGroups, int kRows>
ZQ_AVX2 void horizontal_blocks(const uint8_t* const* rows, const HorizontalPlan& plan,
                               int16_t* const* outs) {
  const int blocks = plan.width / kBlock;
  int b = 0;
  for (; b + 1 < blocks; b += 2) {
    __m256i windows[kRows];
    if (plan.fits[b] == kFitsInside && plan.fits[b + 1] == kFitsInside) {
      const int32_t first0 = plan.first[b * kBlock], first1 = plan.first[(b + 1) * kBlock];
      for (int r = 0; r < kRows; ++r)
        windows[r] = load_two(rows[r] + first0, rows[r] + first1);
      horizontal_two_blocks<kGroups, kRows>(windows, plan, b, outs);
    } else if (plan.fits[b] != kNoFit && plan.fits[b + 1] != kNoFit) {
      for (int r = 0; r < kRows; ++r)
        windows[r] = _mm256_inserti128_si256(_mm256_castsi128_si256(block_window(rows[r], plan, b)),
                                             block_window(rows[r], plan, b + 1), 1);
      horizontal_two_blocks<kGroups, kRows>(windows, plan, b, outs);
    } else {
      for (int r = 0; r < kRows; ++r)
        for (int one = b; one < b + 2; ++one) {
          if (plan.fits[one] != kNoFit)
            horizontal_block_sse41(rows[r], plan, one, outs[r] + one * kBlock);
          else
            horizontal_samples(rows[r], plan, one * kBlock, (one + 1) * kBlock, outs[r]);
        }
    }
  }
  // What remains is at most one odd block and the samples past the last whole block. For example,
  // width 45 gives 5 blocks: pairs 0-1 and 2-3, block 4 alone, and no tail. Width 37 gives 4
  // blocks, no leftover block, and tail samples 32 to 36.
  for (int r = 0; r < kRows; ++r) {
    for (int one = b; one < blocks; ++one) {
      if (plan.fits[one] != kNoFit)
        horizontal_block_sse41(rows[r], plan, one, outs[r] + one * kBlock);
      else
        horizontal_samples(rows[r], plan, one * kBlock, (one + 1) * kBlock, outs[r]);
    }
    horizontal_samples(rows[r], plan, blocks * kBlock, plan.width, outs[r]);
  }
}

}  // namespace

ZQ_AVX2 void resize_horizontal(const uint8_t* const* rows, int count, const HorizontalPlan& plan,
                               int16_t* const* outs) {
  // With one tap group the two rows share each shuffle and weight load. More groups take one row
  // per call, the group count read at run time, which keeps the accumulators of a single row.
  if (plan.groups == 1) {
    if (count == 2)
      horizontal_blocks<1, 2>(rows, plan, outs);
    else
      horizontal_blocks<1, 1>(rows, plan, outs);
  } else {
    for (int i = 0; i < count; ++i)
      horizontal_blocks<0, 1>(rows + i, plan, outs + i);
  }
}

namespace {

// kTaps vertical taps (1 to 4) with the weights and row pointers held in registers; an odd last
// tap is paired with the constant 32, whose weight 1 << 14 adds the rounding term 1 << 19.
template <int kTaps>
ZQ_AVX2 void vertical_fixed(const int16_t* const* rows, const int16_t* weights, uint8_t* dst,
                            int width) {
  constexpr int kPairs = (kTaps + 1) / 2;
  constexpr bool kOdd = kTaps % 2 == 1;
  // Locals keep the row pointers in registers, since the byte stores to dst could otherwise alias
  // the caller's array of pointers and force reloads.
  const int16_t* r[4] = {};
  __m256i w[kPairs];
  for (int t = 0; t < kTaps; ++t)
    r[t] = rows[t];
  for (int p = 0; p < kPairs; ++p)
    w[p] = _mm256_set1_epi32(2 * p + 1 < kTaps ? pair_of(weights[2 * p], weights[2 * p + 1])
                                               : pair_of(weights[2 * p], 1 << 14));
  const __m256i round = _mm256_set1_epi32(kOdd ? 0 : 1 << (kVerticalShift - 1));
  // Paired with an odd last tap, the constant 32 times weight 1 << 14 gives 1 << 19, so round is 0
  // in that case and the rounding is not counted twice.
  const __m256i half = _mm256_set1_epi16(1 << (kVerticalShift - 1 - 14));
  int i = 0;
  for (; i + 16 <= width; i += 16) {
    __m256i lo = round, hi = round;
    for (int p = 0; p < kPairs; ++p) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[2 * p] + i));
      const __m256i b = 2 * p + 1 < kTaps
                            ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[2 * p + 1] + i))
                            : half;
      lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w[p]));
      hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w[p]));
    }
    // packs_epi32 works within 128-bit halves, so the low half holds samples 0-7 and the high half
    // 8-15. packus then duplicates each half's bytes, and the permute (qwords 0 and 2) gathers
    // samples 0-15 into the low 16 bytes.
    const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(lo, kVerticalShift),
                                             _mm256_srai_epi32(hi, kVerticalShift));
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0b1000);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm256_castsi256_si128(bytes));
  }
  // Samples from the last multiple of 16 to width use the reference rule, so widths below 16 are
  // done entirely there.
  vertical_samples(rows, weights, kTaps, dst, i, width);
}

}  // namespace

ZQ_AVX2 void resize_vertical(const int16_t* const* rows, const int16_t* weights, int taps,
                             uint8_t* dst, int width) {
  // One to four taps take the register-held path. For example, five taps go below as pairs (0, 1)
  // and (2, 3), with tap 4 paired with itself under weights (w4, 0).
  switch (taps) {
    case 1:
      return vertical_fixed<1>(rows, weights, dst, width);
    case 2:
      return vertical_fixed<2>(rows, weights, dst, width);
    case 3:
      return vertical_fixed<3>(rows, weights, dst, width);
    case 4:
      return vertical_fixed<4>(rows, weights, dst, width);
    default:
      break;
  }
  // Here an odd last tap is paired with itself at weight 0, which adds nothing, so every step
  // starts from the full rounding term 1 << 19.
  const __m256i round = _mm256_set1_epi32(1 << (kVerticalShift - 1));
  int i = 0;
  for (; i + 16 <= width; i += 16) {
    // lo holds samples 0-3 and 8-11, hi 4-7 and 12-15 (the halves unpack separately); packs
    // puts them back in order.
    __m256i lo = round, hi = round;
    int t = 0;
    for (; t + 1 < taps; t += 2) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[t] + i));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[t + 1] + i));
      const __m256i w = _mm256_set1_epi32(pair_of(weights[t], weights[t + 1]));
      lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
      hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
    }
    if (t < taps) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[t] + i));
      const __m256i w = _mm256_set1_epi32(pair_of(weights[t], 0));
      lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, a), w));
      hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, a), w));
    }
    const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(lo, kVerticalShift),
                                             _mm256_srai_epi32(hi, kVerticalShift));
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0b1000);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm256_castsi256_si128(bytes));
  }
  vertical_samples(rows, weights, taps, dst, i, width);
}

}  // namespace zq::avx2
