// Row loops of the bitmap utilities, every vector level from this one source (compiled once per
// target): one 32-bit lane per pixel, the reference for the last pixels. Same bytes as ref::.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/bitmap/pixel_loops_hwy.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/bitmap/bitmap_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
namespace hn = hwy::HWY_NAMESPACE;
namespace {

using D32 = hn::ScalableTag<uint32_t>;
using D8 = hn::Repartition<uint8_t, D32>;

HWY_INLINE hn::Vec<D32> load_pixels(const uint8_t* p) {
  return hn::BitCast(D32(), hn::LoadU(D8(), p));
}
HWY_INLINE void store_pixels(hn::Vec<D32> v, uint8_t* p) {
  hn::StoreU(hn::BitCast(D8(), v), D8(), p);
}

// Four triples (12 bytes) in each 16-byte block of a vector, block k from p + 12 k.
template <class D>
HWY_INLINE hn::Vec<D> load_triples(D d, const uint8_t* p) {
  if constexpr (hn::MaxLanes(d) <= 16) {
    return hn::LoadU(d, p);
  } else {
    const hn::Half<D> half;
    return hn::Combine(d, load_triples(half, p + 12), load_triples(half, p));
  }
}

}  // namespace

void set_alpha_8u_c4(uint8_t* row, int width, uint8_t alpha) {
  const D32 d32;
  const int lanes = static_cast<int>(hn::Lanes(d32));
  const auto colour_bytes = hn::Set(d32, 0x00FFFFFFu);
  const auto alpha_bytes = hn::Set(d32, uint32_t{alpha} << 24);
  int x = 0;
  for (; x + lanes <= width; x += lanes)
    store_pixels(hn::Or(hn::And(load_pixels(row + 4 * x), colour_bytes), alpha_bytes), row + 4 * x);
  ref::set_alpha_8u_c4(row + 4 * x, width - x, alpha);
}

void black_on_transparent_8u_c4(uint8_t* dst, const uint8_t* mask, int width) {
  const D32 d32;
  const int lanes = static_cast<int>(hn::Lanes(d32));
  const auto alpha_bytes = hn::Set(d32, 0xFF000000u);
  int x = 0;
  for (; x + lanes <= width; x += lanes) {
    const auto transparent = hn::Eq(hn::And(load_pixels(mask + 4 * x), alpha_bytes), hn::Zero(d32));
    store_pixels(hn::IfThenElse(transparent, alpha_bytes, load_pixels(dst + 4 * x)), dst + 4 * x);
  }
  ref::black_on_transparent_8u_c4(dst + 4 * x, mask + 4 * x, width - x);
}

void bgr_to_bgra_8u(const uint8_t* src, uint8_t* dst, int width) {
  const D8 d8;
  const int lanes = static_cast<int>(hn::Lanes(D32()));
  alignas(16) static constexpr uint8_t kSpread[16] = {0, 1, 2, 128, 3, 4,  5,  128,
                                                      6, 7, 8, 128, 9, 10, 11, 128};
  const auto spread = hn::LoadDup128(d8, kSpread);
  const auto alpha_bytes = hn::BitCast(d8, hn::Set(D32(), 0xFF000000u));
  // The last block's 16-byte load ends 4 bytes after its 12: it stays inside the 3 x width
  // source bytes while two more pixels follow the vector's.
  int x = 0;
  for (; x + lanes + 2 <= width; x += lanes)
    hn::StoreU(hn::Or(hn::TableLookupBytesOr0(load_triples(d8, src + 3 * x), spread), alpha_bytes),
               d8, dst + 4 * x);
  ref::bgr_to_bgra_8u(src + 3 * x, dst + 4 * x, width - x);
}

#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
