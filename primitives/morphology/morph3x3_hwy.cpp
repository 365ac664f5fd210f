// 3 x 3 dilation and erosion rows and the saturating difference, every vector level from this
// one source (compiled once per target): column extremes of the three rows at the three
// neighbouring positions; AC4 blends the destination's own alpha back in. Same bytes as ref::,
// which also finishes each row's last pixels.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/morphology/morph3x3_hwy.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/morphology/morphology_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
namespace hn = hwy::HWY_NAMESPACE;
namespace {

template <bool kMax, class V>
HWY_INLINE V pick(V a, V b) {
  if constexpr (kMax) return hn::Max(a, b);
  return hn::Min(a, b);
}

template <bool kMax, bool kKeepAlpha>
HWY_INLINE void morph_row(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                          uint8_t* out, int width) {
  const hn::ScalableTag<uint8_t> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const int vector_width = width - width % (lanes / 4);
  const auto alpha =
      hn::MaskFromVec(hn::BitCast(d, hn::Set(hn::Repartition<uint32_t, decltype(d)>(),
                                             0xFF000000u)));  // byte 3 of every pixel
  const auto column = [&](int i) {
    return pick<kMax>(pick<kMax>(hn::LoadU(d, above + i), hn::LoadU(d, centre + i)),
                      hn::LoadU(d, below + i));
  };
  for (int i = 0; i < 4 * vector_width; i += lanes) {
    auto value = pick<kMax>(pick<kMax>(column(i - 4), column(i)), column(i + 4));
    if constexpr (kKeepAlpha) value = hn::IfThenElse(alpha, hn::LoadU(d, out + i), value);
    hn::StoreU(value, d, out + i);
  }
  if (vector_width < width) {
    const int i = 4 * vector_width;
    const int rest = width - vector_width;
    if constexpr (kKeepAlpha)
      (kMax ? ref::dilate3x3_row_8u_ac4 : ref::erode3x3_row_8u_ac4)(above + i, centre + i,
                                                                    below + i, out + i, rest);
    else
      (kMax ? ref::dilate3x3_row_8u_c4 : ref::erode3x3_row_8u_c4)(above + i, centre + i, below + i,
                                                                  out + i, rest);
  }
}

}  // namespace

void dilate3x3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                         uint8_t* out, int width) {
  morph_row<true, false>(above, centre, below, out, width);
}
void erode3x3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                        uint8_t* out, int width) {
  morph_row<false, false>(above, centre, below, out, width);
}
void dilate3x3_row_8u_ac4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                          uint8_t* out, int width) {
  morph_row<true, true>(above, centre, below, out, width);
}
void erode3x3_row_8u_ac4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                         uint8_t* out, int width) {
  morph_row<false, true>(above, centre, below, out, width);
}

void subtract_sat_8u(const uint8_t* a, const uint8_t* b, uint8_t* out, int count) {
  const hn::ScalableTag<uint8_t> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  int i = 0;
  for (; i + lanes <= count; i += lanes)
    hn::StoreU(hn::SaturatedSub(hn::LoadU(d, a + i), hn::LoadU(d, b + i)), d, out + i);
  ref::subtract_sat_8u(a + i, b + i, out + i, count - i);
}
#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
