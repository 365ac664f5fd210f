// 3 x 3 dilation, erosion and gradient rows, every vector level from this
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

// Both extremes from one load of each of the nine neighbours, the difference stored once.
void gradient3x3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                           uint8_t* out, int width) {
  const hn::ScalableTag<uint8_t> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const int vector_width = width - width % (lanes / 4);
  for (int i = 0; i < 4 * vector_width; i += lanes) {
    auto high = hn::LoadU(d, centre + i), low = high;
    for (const uint8_t* row : {above, centre, below})
      for (const uint8_t* p : {row + i - 4, row + i, row + i + 4}) {
        const auto value = hn::LoadU(d, p);
        high = hn::Max(high, value);
        low = hn::Min(low, value);
      }
    hn::StoreU(hn::Sub(high, low), d, out + i);
  }
  if (vector_width < width) {
    const int i = 4 * vector_width;
    ref::gradient3x3_row_8u_c4(above + i, centre + i, below + i, out + i, width - vector_width);
  }
}
#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
