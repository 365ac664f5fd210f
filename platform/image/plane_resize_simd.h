// Pieces shared by the SSE4.1 and AVX2 resampling kernels: the reference rule for single samples
// (block tails, blocks whose taps do not fit a window) and the SSE4.1 block of eight samples.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "platform/image/plane_kernels.h"

namespace zq {

// Two 16-bit weights as the 32-bit lane of a multiply-add (a for the even, b for the odd word).
inline int32_t pair_of(int16_t a, int16_t b) {
  return static_cast<int32_t>(static_cast<uint16_t>(a) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16));
}

inline void horizontal_samples(const uint8_t* row, const HorizontalPlan& plan, int from, int to,
                               int16_t* out) {
  const int taps = plan.groups * kTapGroup;
  for (int x = from; x < to; ++x) {
    const int16_t* w = plan.weights + static_cast<std::ptrdiff_t>(x) * taps;
    int32_t sum = 0;
    for (int t = 0; t < taps; ++t)
      sum += int32_t{row[std::clamp(plan.first[x] + t, 0, plan.last)]} * w[t];
    out[x] = static_cast<int16_t>((sum + (1 << (kHorizontalShift - 1))) >> kHorizontalShift);
  }
}

inline void vertical_samples(const int16_t* const* rows, const int16_t* weights, int taps,
                             uint8_t* dst, int from, int to) {
  for (int i = from; i < to; ++i) {
    int32_t sum = 0;
    for (int t = 0; t < taps; ++t)
      sum += int32_t{rows[t][i]} * weights[t];
    const int32_t value = (sum + (1 << (kVerticalShift - 1))) >> kVerticalShift;
    dst[i] = static_cast<uint8_t>(std::clamp(value, 0, 255));
  }
}

// The 16-byte window of block b: straight from the row, or at the row's edges built from clamped
// reads, as the reference clamps each tap.
__attribute__((target("sse4.1"))) inline __m128i block_window(const uint8_t* row,
                                                              const HorizontalPlan& plan, int b) {
  const int32_t base = plan.first[b * kBlock];
  if (plan.fits[b] == kFitsInside)
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base));
  alignas(16) uint8_t window[kWindow];
  for (int i = 0; i < kWindow; ++i)
    window[i] = row[std::clamp(static_cast<int64_t>(base) + i, int64_t{0}, int64_t{plan.last})];
  return _mm_load_si128(reinterpret_cast<const __m128i*>(window));
}

// Per part p of block b and group g: the shuffle puts two taps of each of four samples as
// zero-extended words and the multiply-add sums each pair; parts 0 and 1 together give samples
// 0-3, parts 2 and 3 samples 4-7.
__attribute__((target("sse4.1"))) inline void horizontal_block_sse41(const uint8_t* row,
                                                                     const HorizontalPlan& plan,
                                                                     int b, int16_t* out) {
  const __m128i window = block_window(row, plan, b);
  __m128i acc[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                    _mm_setzero_si128()};
  for (int g = 0; g < plan.groups; ++g) {
    for (int p = 0; p < 4; ++p) {
      const std::ptrdiff_t entry = pair_entry(b, plan.groups, g, p);
      const __m128i shuffle =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.shuffle + entry * kWindow));
      const __m128i weights = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(plan.pair_weights + entry * 2 * kTapGroup));
      acc[p] = _mm_add_epi32(acc[p], _mm_madd_epi16(_mm_shuffle_epi8(window, shuffle), weights));
    }
  }
  const __m128i round = _mm_set1_epi32(1 << (kHorizontalShift - 1));
  const __m128i s03 =
      _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(acc[0], acc[1]), round), kHorizontalShift);
  const __m128i s47 =
      _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(acc[2], acc[3]), round), kHorizontalShift);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(s03, s47));
}

}  // namespace zq
