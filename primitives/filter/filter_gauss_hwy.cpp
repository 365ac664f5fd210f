// 3 x 3 Gaussian row, every vector level from this one source (compiled once per target): the
// same bytes as ref::, which also finishes each row's last pixels. T <= 16 x 255 fits 16 bits,
// so each channel byte is one 16-bit lane.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/filter/filter_gauss_hwy.cpp"
#include <algorithm>

#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/filter/filter_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
namespace hn = hwy::HWY_NAMESPACE;

void gauss3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                      uint8_t* out, int width) {
  // Vertical sums a + 2b + c first, once per byte (widening costs a shuffle, so each byte is
  // widened once), kept for a chunk of the row; then the horizontal (1 2 1) over them. The
  // integer total T is the same whichever direction goes first.
  const hn::ScalableTag<uint8_t> d8;                   // a whole vector of result bytes
  const hn::Repartition<uint16_t, decltype(d8)> d16;   // half as many 16-bit lanes
  const hn::Rebind<uint8_t, decltype(d16)> d8_half;    // bytes widened to one d16 vector
  const int lanes = static_cast<int>(hn::Lanes(d16));  // bytes per widened vector
  constexpr int kChunk = 256;
  HWY_ALIGN uint16_t vertical[4 * (kChunk + 2) + 2 * HWY_MAX_BYTES];
  const auto one = hn::Set(d16, 1), seven = hn::Set(d16, 7);
  const int vector_width = width - width % (lanes / 2);  // whole vectors of result bytes
  for (int x0 = 0; x0 < vector_width; x0 += kChunk) {
    const int pixels = std::min(kChunk, vector_width - x0);
    // Bytes from pixel x0 - 1 to x0 + pixels, `lanes` at a time.
    const int first = 4 * (x0 - 1);
    const int count = 4 * (pixels + 2);
    // count >= 2 lanes + 8: the last group of 2 lanes ends at count, overlapping the one before.
    for (int i = 0; i < count; i += 2 * lanes) {
      const int at = std::min(i, count - 2 * lanes);
#if HWY_TARGET == HWY_AVX2
      // Widening loads: unpacking a 256-bit vector would work per 128-bit block.
      for (int half = 0; half < 2; ++half) {
        const int j = first + at + half * lanes;
        const auto a = hn::PromoteTo(d16, hn::LoadU(d8_half, above + j));
        const auto b = hn::PromoteTo(d16, hn::LoadU(d8_half, centre + j));
        const auto c = hn::PromoteTo(d16, hn::LoadU(d8_half, below + j));
        hn::StoreU(hn::Add(hn::Add(a, c), hn::ShiftLeft<1>(b)), d16, vertical + at + half * lanes);
      }
#else
      // One vector of bytes per row, its halves widened in registers: one load instead of two.
      const auto zero = hn::Zero(d8);
      const auto widen = [&](const uint8_t* p, hn::Vec<decltype(d16)>& low,
                             hn::Vec<decltype(d16)>& high) {
        const auto bytes = hn::LoadU(d8, p);
        low = hn::PromoteTo(d16, hn::LowerHalf(d8_half, bytes));
        high = hn::ZipUpper(d16, bytes, zero);
      };
      hn::Vec<decltype(d16)> a[2], b[2], c[2];
      widen(above + first + at, a[0], a[1]);
      widen(centre + first + at, b[0], b[1]);
      widen(below + first + at, c[0], c[1]);
      for (int half = 0; half < 2; ++half)
        hn::StoreU(hn::Add(hn::Add(a[half], c[half]), hn::ShiftLeft<1>(b[half])), d16,
                   vertical + at + half * lanes);
#endif
    }
    for (int j = 0; j < 4 * pixels; j += 2 * lanes) {
      hn::Vec<decltype(d16)> value[2];
      for (int half = 0; half < 2; ++half) {
        const uint16_t* v = vertical + 4 + j + lanes * half;
        const auto total = hn::Add(hn::Add(hn::LoadU(d16, v - 4), hn::LoadU(d16, v + 4)),
                                   hn::ShiftLeft<1>(hn::LoadU(d16, v)));
        // (T + ((T >> 4) & 1) + 7) >> 4: T / 16 to nearest, ties to even.
        const auto odd = hn::And(hn::ShiftRight<4>(total), one);
        value[half] = hn::ShiftRight<4>(hn::Add(hn::Add(total, odd), seven));
      }
      // Every value is below 256: a saturating pack keeps it. SSE4 and AVX2 pack two vectors in
      // one instruction (per 128-bit block on AVX2, then one reorder of 64-bit quarters).
#if HWY_TARGET == HWY_AVX2
      const hn::Vec<decltype(d8)> bytes{
          _mm256_permute4x64_epi64(_mm256_packus_epi16(value[0].raw, value[1].raw), 0xD8)};
#elif HWY_TARGET == HWY_SSE4
      const hn::Vec<decltype(d8)> bytes{_mm_packus_epi16(value[0].raw, value[1].raw)};
#else
      const auto bytes = hn::ConcatEven(d8, hn::BitCast(d8, value[1]), hn::BitCast(d8, value[0]));
#endif
      hn::StoreU(bytes, d8, out + 4 * x0 + j);
    }
  }
  if (vector_width < width)
    ref::gauss3_row_8u_c4(above + 4 * vector_width, centre + 4 * vector_width,
                          below + 4 * vector_width, out + 4 * vector_width, width - vector_width);
}
#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
