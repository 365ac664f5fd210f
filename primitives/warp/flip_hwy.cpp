// Row reversal, every vector level from this one source (compiled once per target): a vector of
// whole pixels reversed as 32-bit lanes, the reference finishing the rest. Same bytes as ref::.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/warp/flip_hwy.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/warp/warp_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
namespace hn = hwy::HWY_NAMESPACE;
namespace {

// The vector of pixels at p, in reverse order (a pixel is one 32-bit lane).
template <class D>
HWY_INLINE hn::Vec<D> load_reversed(D d, const uint8_t* p) {
  const hn::Repartition<uint32_t, D> pixels;
  return hn::BitCast(d, hn::Reverse(pixels, hn::BitCast(pixels, hn::LoadU(d, p))));
}

}  // namespace

void flip_row_8u_c4(const uint8_t* src, uint8_t* dst, int width) {
  const hn::ScalableTag<uint8_t> d;
  const int lanes = static_cast<int>(hn::Lanes(d)) / 4;  // pixels per vector
  const int vector_width = width - width % lanes;
  for (int x = 0; x < vector_width; x += lanes)
    hn::StoreU(load_reversed(d, src + 4 * x), d, dst + 4 * (width - lanes - x));
  if (vector_width < width) ref::flip_row_8u_c4(src + 4 * vector_width, dst, width - vector_width);
}

void flip_row_in_place_8u_c4(uint8_t* row, int width) {
  const hn::ScalableTag<uint8_t> d;
  const int lanes = static_cast<int>(hn::Lanes(d)) / 4;  // pixels per vector
  int left = 0;
  for (; left + lanes <= width - lanes - left; left += lanes) {
    uint8_t* a = row + 4 * left;
    uint8_t* b = row + 4 * (width - lanes - left);
    const auto reversed_a = load_reversed(d, a), reversed_b = load_reversed(d, b);
    hn::StoreU(reversed_b, d, a);
    hn::StoreU(reversed_a, d, b);
  }
  ref::flip_row_in_place_8u_c4(row + 4 * left, width - 2 * left);
}
#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
