// Alpha composition, every vector level from this one source (compiled once per target): whole
// vectors of pixels, the reference for the last columns. Same bytes as ref::.
//
// Each vector of bytes is split into 16-bit lanes holding its even bytes (blue, red) and its odd
// bytes (green, alpha), so every product of two bytes (at most 65025) has a lane of its own, and
// the two halves go back together with a shift and an or, pixels never moving. d(p) =
// (p + (p >> 8) + 1) >> 8 equals ((p + 1) x 257) >> 16, one high multiply. The alpha lane follows
// the colour rule when its multipliers are 255 (d(255 x) = x), which holds for every operation
// except the two atop ones, whose alpha is B's alpha and is put in. Where a rule saturates, a
// minimum with 255 does it; where it does not, the sums never exceed 255.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/compose/alpha_comp_hwy.cpp"
#include "hwy/cache_control.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/compose/compose.h"
#include "primitives/compose/compose_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
namespace hn = hwy::HWY_NAMESPACE;
namespace {

using D8 = hn::ScalableTag<uint8_t>;
using D16 = hn::Repartition<uint16_t, D8>;
using V16 = hn::Vec<D16>;

// p / 255 as the reference rounds it, for p = x * y with x, y at most 255.
HWY_INLINE V16 scaled_product(V16 x, V16 y) {
  const D16 d16;
  return hn::MulHigh(hn::Add(hn::Mul(x, y), hn::Set(d16, 1)), hn::Set(d16, 257));
}

// One half (even or odd bytes) of the pixels of A and B as 16-bit lanes; alpha_a and alpha_b hold
// each pixel's alpha in both of its lanes. In the odd half the second lane of each pixel is its
// alpha: `alpha_lane` is 255 there (0 in the even half), and kOdd says which half this is.
template <int Op, bool kOdd>
HWY_INLINE V16 compose_half(V16 a, V16 b, V16 alpha_a, V16 alpha_b, V16 alpha_lane) {
  const D16 d16;
  const V16 k255 = hn::Set(d16, 255);
  const V16 inverse_a = hn::Xor(alpha_a, k255);  // 255 - alpha
  const V16 inverse_b = hn::Xor(alpha_b, k255);
  // The two atop rules give B's alpha in the alpha lane.
  const auto atop_alpha = [&](V16 colour) { return kOdd ? hn::OddEven(alpha_b, colour) : colour; };
  const auto saturate = [&](V16 v) { return hn::Min(v, k255); };
  if constexpr (Op <= ippAlphaPlus) {
    // Straight colour: premultiply each by its alpha (the alpha lane by 255, which keeps it).
    const V16 pa = scaled_product(a, hn::Or(alpha_a, alpha_lane));
    if constexpr (Op == ippAlphaIn) return scaled_product(pa, alpha_b);
    if constexpr (Op == ippAlphaOut) return scaled_product(pa, inverse_b);
    const V16 pb = scaled_product(b, hn::Or(alpha_b, alpha_lane));
    if constexpr (Op == ippAlphaOver) return hn::Add(pa, scaled_product(pb, inverse_a));
    if constexpr (Op == ippAlphaATop)
      return atop_alpha(hn::Add(scaled_product(pb, inverse_a), scaled_product(pa, alpha_b)));
    if constexpr (Op == ippAlphaXor)
      return hn::Add(scaled_product(pb, inverse_a), scaled_product(pa, inverse_b));
    if constexpr (Op == ippAlphaPlus) return saturate(hn::Add(pa, pb));
  } else {
    if constexpr (Op == ippAlphaOverPremul)
      return saturate(hn::Add(a, scaled_product(b, inverse_a)));
    if constexpr (Op == ippAlphaInPremul) return scaled_product(a, alpha_b);
    if constexpr (Op == ippAlphaOutPremul) return scaled_product(a, inverse_b);
    if constexpr (Op == ippAlphaATopPremul)
      return atop_alpha(
          saturate(hn::Add(scaled_product(b, inverse_a), scaled_product(a, alpha_b))));
    if constexpr (Op == ippAlphaXorPremul)
      return saturate(hn::Add(scaled_product(b, inverse_a), scaled_product(a, inverse_b)));
    if constexpr (Op == ippAlphaPlusPremul) return saturate(hn::Add(a, b));
  }
  return hn::Zero(d16);
}

// Both sources are fetched this far ahead: left to the hardware prefetcher, the arithmetic waits
// on memory and a 4K frame takes about twice as long. Prefetches never fault, so running past
// the end of a row or image is harmless.
constexpr uintptr_t kPrefetchBytes = 2048;

HWY_INLINE void prefetch_ahead(const uint8_t* p) {
  hwy::Prefetch(reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(p) + kPrefetchBytes));
}

template <int Op>
void compose_rows(const uint8_t* src_a, int src_a_step, const uint8_t* src_b, int src_b_step,
                  uint8_t* dst, int dst_step, int vector_bytes, int height) {
  const D8 d8;
  const D16 d16;
  const int lanes = static_cast<int>(hn::Lanes(d8));
  // Each pixel's alpha byte (byte 3) into both 16-bit lanes of the pixel, high bytes zero.
  alignas(16) static constexpr uint8_t kSpreadAlpha[16] = {3,  128, 3,  128, 7,  128, 7,  128,
                                                           11, 128, 11, 128, 15, 128, 15, 128};
  const auto spread = hn::LoadDup128(d8, kSpreadAlpha);
  const V16 low_bytes = hn::Set(d16, 0x00FF);
  const V16 alpha_lane = hn::BitCast(d16, hn::Set(hn::Repartition<uint32_t, D8>(), 0x00FF0000u));
  const V16 none = hn::Zero(d16);
  for (int y = 0; y < height; ++y) {
    const uint8_t* a = src_a + std::ptrdiff_t{y} * src_a_step;
    const uint8_t* b = src_b + std::ptrdiff_t{y} * src_b_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int i = 0; i < vector_bytes; i += lanes) {
      prefetch_ahead(a + i);
      prefetch_ahead(b + i);
      // Both loads precede the store: dst may be the same region as A or B.
      const auto va = hn::LoadU(d8, a + i);
      const auto vb = hn::LoadU(d8, b + i);
      if constexpr (Op == ippAlphaPlusPremul) {
        // Every byte, alpha included, is sat(a + b).
        hn::StoreU(hn::SaturatedAdd(va, vb), d8, out + i);
        continue;
      }
      const V16 alpha_a = hn::BitCast(d16, hn::TableLookupBytesOr0(va, spread));
      const V16 alpha_b = hn::BitCast(d16, hn::TableLookupBytesOr0(vb, spread));
      const V16 wa = hn::BitCast(d16, va), wb = hn::BitCast(d16, vb);
      const V16 even = compose_half<Op, false>(hn::And(wa, low_bytes), hn::And(wb, low_bytes),
                                               alpha_a, alpha_b, none);
      const V16 odd = compose_half<Op, true>(hn::ShiftRight<8>(wa), hn::ShiftRight<8>(wb), alpha_a,
                                             alpha_b, alpha_lane);
      hn::StoreU(hn::BitCast(d8, hn::Or(even, hn::ShiftLeft<8>(odd))), d8, out + i);
    }
  }
}

using RowsKernel = void(const uint8_t*, int, const uint8_t*, int, uint8_t*, int, int, int);
constexpr RowsKernel* kRowRoutines[12] = {compose_rows<0>, compose_rows<1>,  compose_rows<2>,
                                          compose_rows<3>, compose_rows<4>,  compose_rows<5>,
                                          compose_rows<6>, compose_rows<7>,  compose_rows<8>,
                                          compose_rows<9>, compose_rows<10>, compose_rows<11>};

}  // namespace

void alpha_comp_8u_c4(const uint8_t* src_a, int src_a_step, const uint8_t* src_b, int src_b_step,
                      uint8_t* dst, int dst_step, IppiSize roi, int op) {
  const int lanes = static_cast<int>(hn::Lanes(D8()));
  const int row_bytes = 4 * roi.width, vector_bytes = row_bytes - row_bytes % lanes;
  if (vector_bytes > 0)
    kRowRoutines[op](src_a, src_a_step, src_b, src_b_step, dst, dst_step, vector_bytes, roi.height);
  if (vector_bytes < row_bytes)
    ref::alpha_comp_8u_c4(src_a + vector_bytes, src_a_step, src_b + vector_bytes, src_b_step,
                          dst + vector_bytes, dst_step,
                          {(row_bytes - vector_bytes) / 4, roi.height}, op);
}

#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
