// Pieces the colour kernels share, compiled into each target's namespace (included after
// foreach_target.h): pixels as 32-bit lanes, pairwise 16-bit products, results back into bytes.
#if defined(QOR_PRIMITIVES_COLOUR_COLOUR_HWY_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QOR_PRIMITIVES_COLOUR_COLOUR_HWY_INL_H_
#undef QOR_PRIMITIVES_COLOUR_COLOUR_HWY_INL_H_
#else
#define QOR_PRIMITIVES_COLOUR_COLOUR_HWY_INL_H_
#endif

#include <cstdint>

#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
namespace hn = hwy::HWY_NAMESPACE;
namespace {  // each kernel source its own copy: no clash with other families' helpers

using D32 = hn::ScalableTag<int32_t>;  // one lane per pixel
using V32 = hn::Vec<D32>;
using DF = hn::Rebind<float, D32>;
using VF = hn::Vec<DF>;

HWY_INLINE V32 load_pixels(const uint8_t* p) {
  const hn::Repartition<uint8_t, D32> d8;
  return hn::BitCast(D32(), hn::LoadU(d8, p));
}
HWY_INLINE void store_pixels(uint8_t* p, V32 pixels) {
  const hn::Repartition<uint8_t, D32> d8;
  hn::StoreU(hn::BitCast(d8, pixels), d8, p);
}

// Byte c of each pixel.
template <int c>
HWY_INLINE V32 channel(V32 pixels) {
  return hn::And(hn::ShiftRight<8 * c>(pixels), hn::Set(D32(), 0xFF));
}

// Bytes 0, 1, 2 from three results (each 0..255), byte 3 from `keep` (the destination's own).
HWY_INLINE V32 merge_channels(V32 c0, V32 c1, V32 c2, V32 keep) {
  const V32 colour = hn::Or(c0, hn::Or(hn::ShiftLeft<8>(c1), hn::ShiftLeft<16>(c2)));
  return hn::Or(colour, hn::And(keep, hn::Set(D32(), static_cast<int32_t>(0xFF000000u))));
}

// Float lanes to int32, truncated toward zero, for values that fit: the bare conversion
// instruction (hn::ConvertTo adds a fix-up of out-of-range lanes, four instructions each time,
// that these kernels never need).
HWY_INLINE V32 truncate_to_int(VF value) {
  using Ints = int32_t __attribute__((vector_size(sizeof(value.raw))));
  using Raw = decltype(V32().raw);
  return V32{(Raw) __builtin_convertvector(value.raw, Ints)};
}

// Two signed 16-bit factors in each lane: lo on the low half, hi on the high half.
HWY_INLINE V32 factors(int lo, int hi) {
  return hn::Set(D32(),
                 static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16 |
                                      static_cast<uint16_t>(lo)));
}
// The signed 16-bit halves of each lane of a times those of b, summed per lane (pmaddwd: on x86
// the widening product keeps each pair in its own lane).
HWY_INLINE V32 madd(V32 a, V32 b) {
  const hn::Repartition<int16_t, D32> d16;
  V32 odd = hn::Zero(D32());
  const V32 even = hn::ReorderWidenMulAccumulate(D32(), hn::BitCast(d16, a), hn::BitCast(d16, b),
                                                 hn::Zero(D32()), odd);
  return hn::RearrangeToOddPlusEven(even, odd);
}

// Four vectors of results (each 0..255) as 4 x Lanes bytes in lane order.
HWY_INLINE hn::Vec<hn::Repartition<uint8_t, D32>> pack_bytes(V32 a, V32 b, V32 c, V32 d) {
  const hn::Repartition<int16_t, D32> d16;
  const hn::Repartition<uint8_t, D32> d8;
  const auto bytes = hn::ConcatEven(d8, hn::BitCast(d8, hn::ReorderDemote2To(d16, c, d)),
                                    hn::BitCast(d8, hn::ReorderDemote2To(d16, a, b)));
#if HWY_TARGET == HWY_AVX2
  // The 256-bit packs work per 128-bit block: groups of four come out as a0-3 b0-3 a4-7 b4-7,
  // then the same of c and d. One permute restores lane order.
  alignas(32) static constexpr int32_t kInOrder[8] = {0, 2, 1, 3, 4, 6, 5, 7};
  return hn::BitCast(
      d8, hn::TableLookupLanes(hn::BitCast(D32(), bytes), hn::SetTableIndices(D32(), kInOrder)));
#else
  return bytes;
#endif
}

}  // namespace
#endif  // a vector target
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard
