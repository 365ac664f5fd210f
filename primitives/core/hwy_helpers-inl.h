// Pieces the vector kernels of several families share, compiled into each target's namespace
// (included after foreach_target.h): pixels as 32-bit lanes, bare float truncation, pairwise
// 16-bit products.
#if defined(QOR_PRIMITIVES_CORE_HWY_HELPERS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QOR_PRIMITIVES_CORE_HWY_HELPERS_INL_H_
#undef QOR_PRIMITIVES_CORE_HWY_HELPERS_INL_H_
#else
#define QOR_PRIMITIVES_CORE_HWY_HELPERS_INL_H_
#endif

#include <cstddef>
#include <cstdint>

#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
namespace hn = hwy::HWY_NAMESPACE;
namespace {  // each kernel source its own copy: no clash between sources of one target

using D32 = hn::ScalableTag<int32_t>;  // one lane per pixel
using V32 = hn::Vec<D32>;
using D8 = hn::Repartition<uint8_t, D32>;  // the same pixels as bytes in memory
using DF = hn::Rebind<float, D32>;
using VF = hn::Vec<DF>;

HWY_INLINE V32 load_pixels(const uint8_t* p) {
  return hn::BitCast(D32(), hn::LoadU(D8(), p));
}
HWY_INLINE void store_pixels(uint8_t* p, V32 pixels) {
  hn::StoreU(hn::BitCast(D8(), pixels), D8(), p);
}

// Four pixels from each of several places: 128-bit block b of the vector holds the 16 bytes at
// p + b * stride (one load on 128-bit targets; on AVX2 a load and an insertion of the upper block,
// as Highway has no gather of whole blocks).
HWY_INLINE V32 load_pixel_runs(const uint8_t* p, std::ptrdiff_t stride) {
  if constexpr (hn::MaxLanes(D32()) == 4) {
    (void)stride;
    return load_pixels(p);
  } else {
    const hn::Half<D8> half;
    return hn::BitCast(D32(), hn::Combine(D8(), hn::LoadU(half, p + stride), hn::LoadU(half, p)));
  }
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

}  // namespace
#endif  // a vector target
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard
