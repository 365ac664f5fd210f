// Four-channel to grey at every vector level from this one source (compiled once per target):
// four pixel vectors per step into grey bytes, or one pixel vector per step back into
// four-channel pixels; the reference finishes the last columns. Same bytes as ref::.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/colour/colour_gray_hwy.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/colour/colour_hwy-inl.h"
#include "primitives/colour/colour_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks

namespace {
// Bytes 0 and 2 sit in the two 16-bit halves of each lane, byte 1 beside a constant 1 that
// carries the rounding term: 9798 c0 + 3736 c2 + 19235 c1 + 16384 in two pairwise products.
HWY_INLINE V32 gray(V32 px) {
  const V32 even = hn::And(px, hn::Set(D32(), 0x00FF00FF));
  const V32 odd = hn::Or(channel<1>(px), hn::Set(D32(), 0x00010000));
  return hn::ShiftRight<15>(
      hn::Add(madd(even, factors(9798, 3736)), madd(odd, factors(19235, 16384))));
}
}  // namespace

void rgb_to_gray_8u_ac4c1(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                          IppiSize roi) {
  const hn::Repartition<uint8_t, D32> d8;
  const int lanes = static_cast<int>(hn::Lanes(D32()));
  const int vector_width = roi.width - roi.width % (4 * lanes);
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += 4 * lanes) {
      const uint8_t* p = in + 4 * x;
      hn::StoreU(pack_bytes(gray(load_pixels(p)), gray(load_pixels(p + 4 * lanes)),
                            gray(load_pixels(p + 8 * lanes)), gray(load_pixels(p + 12 * lanes))),
                 d8, out + x);
    }
  }
  if (vector_width < roi.width)
    ref::rgb_to_gray_8u_ac4c1(src + 4 * vector_width, src_step, dst + vector_width, dst_step,
                              {roi.width - vector_width, roi.height});
}

void rgb_to_gray_8u_ac4c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                          IppiSize roi) {
  const int lanes = static_cast<int>(hn::Lanes(D32()));
  const int vector_width = roi.width - roi.width % lanes;
  const V32 opaque = hn::Set(D32(), static_cast<int32_t>(0xFF000000u));
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += lanes) {
      const V32 grey = gray(load_pixels(in + 4 * x));  // 0..255 in each lane
      const V32 spread = hn::Or(grey, hn::ShiftLeft<8>(grey));
      store_pixels(out + 4 * x, hn::Or(hn::Or(spread, hn::ShiftLeft<16>(grey)), opaque));
    }
  }
  if (vector_width < roi.width)
    ref::rgb_to_gray_8u_ac4c4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                              {roi.width - vector_width, roi.height});
}

#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
