// Pieces the colour kernels share, compiled into each target's namespace (included after
// foreach_target.h): channels out of pixels and results back into bytes; the pieces other
// families share too come from primitives/core/hwy_helpers-inl.h.
#if defined(QOR_PRIMITIVES_COLOUR_COLOUR_HWY_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QOR_PRIMITIVES_COLOUR_COLOUR_HWY_INL_H_
#undef QOR_PRIMITIVES_COLOUR_COLOUR_HWY_INL_H_
#else
#define QOR_PRIMITIVES_COLOUR_COLOUR_HWY_INL_H_
#endif

#include <cstdint>

#include "hwy/highway.h"
#include "primitives/core/hwy_helpers-inl.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
namespace hn = hwy::HWY_NAMESPACE;
namespace {  // each kernel source its own copy: no clash with other families' helpers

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

// Four vectors of results (each 0..255) as 4 x Lanes bytes in lane order.
HWY_INLINE hn::Vec<D8> pack_bytes(V32 a, V32 b, V32 c, V32 d) {
  const hn::Repartition<int16_t, D32> d16;
  const D8 d8;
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
