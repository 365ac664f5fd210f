// HSV conversions at every vector level from this one source (compiled once per target): one
// pixel per lane, integers where the reference uses integers and single precision in its order
// elsewhere (nothing fused); branches become selections. Same bytes as ref::.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/colour/colour_hsv_hwy.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/colour/colour_hwy-inl.h"
#include "primitives/colour/colour_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks

namespace {
HWY_INLINE VF splat(float value) {
  return hn::Set(DF(), value);
}
HWY_INLINE VF to_float(V32 value) {
  return hn::ConvertTo(DF(), value);
}
HWY_INLINE V32 round_half_up(VF value) {
  return truncate_to_int(hn::Add(value, splat(0.5f)));
}
}  // namespace

void rgb_to_hsv_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi) {
  const int lanes = static_cast<int>(hn::Lanes(D32()));
  const int vector_width = roi.width - roi.width % lanes;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += lanes) {
      const V32 px = load_pixels(in + 4 * x);
      const V32 c0 = channel<0>(px), c1 = channel<1>(px), c2 = channel<2>(px);
      const V32 value = hn::Max(hn::Max(c0, c1), c2);
      const V32 delta = hn::Sub(value, hn::Min(hn::Min(c0, c1), c2));
      const VF delta_f = to_float(delta);
      const V32 saturation =
          round_half_up(hn::Mul(hn::Div(delta_f, to_float(value)), splat(255.0f)));
      const VF k = hn::Div(splat(1.0f), delta_f);
      const VF from_c0 = hn::Mul(to_float(hn::Sub(value, c0)), k);
      const VF from_c1 = hn::Mul(to_float(hn::Sub(value, c1)), k);
      const VF from_c2 = hn::Mul(to_float(hn::Sub(value, c2)), k);
      // Later rules win ties, as in the reference: c2 over c1 over c0.
      VF h = hn::Mul(to_float(hn::Sub(c1, c2)), k);
      h = hn::IfThenElse(hn::RebindMask(DF(), hn::Eq(c1, value)),
                         hn::Add(hn::Sub(splat(2.0f), from_c2), from_c0), h);
      h = hn::IfThenElse(hn::RebindMask(DF(), hn::Eq(c2, value)),
                         hn::Sub(hn::Add(from_c1, splat(4.0f)), from_c0), h);
      h = hn::Div(hn::Mul(h, splat(255.0f)), splat(6.0f));
      h = hn::IfThenElse(hn::Lt(h, hn::Zero(DF())), hn::Add(h, splat(255.0f)), h);
      // delta 0 (which includes value 0): hue and saturation 0.
      const auto grey = hn::Eq(delta, hn::Zero(D32()));
      store_pixels(out + 4 * x, merge_channels(hn::IfThenZeroElse(grey, round_half_up(h)),
                                               hn::IfThenZeroElse(grey, saturation), value,
                                               load_pixels(out + 4 * x)));
    }
  }
  if (vector_width < roi.width)
    ref::rgb_to_hsv_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                           {roi.width - vector_width, roi.height});
}

namespace {
// byte / 255 and the sector of a hue byte (byte x 360 / 255 / 60, hue 255 a full turn: sector
// 0) by the reference's own expressions. AVX2 reads them from tables with gathers, cheaper
// than three divisions; the 128-bit targets have no gather and divide.
class ByteScale {
 public:
#if HWY_TARGET == HWY_AVX2
  ByteScale() {
    for (int b = 0; b < 256; ++b) {
      fraction_[b] = b / 255.0f;
      sector_[b] = b == 255 ? 0.0f : b * 360.0f / 255.0f / 60.0f;
    }
  }
  VF fraction(V32 byte) const {
    return hn::GatherIndex(DF(), fraction_, byte);
  }
  VF sector(V32 hue) const {
    return hn::GatherIndex(DF(), sector_, hue);
  }

 private:
  alignas(32) float fraction_[256];
  alignas(32) float sector_[256];
#else
  VF fraction(V32 byte) const {
    return hn::Div(to_float(byte), splat(255.0f));
  }
  VF sector(V32 hue) const {
    return hn::IfThenZeroElse(
        hn::RebindMask(DF(), hn::Eq(hue, hn::Set(D32(), 255))),
        hn::Div(hn::Div(hn::Mul(to_float(hue), splat(360.0f)), splat(255.0f)), splat(60.0f)));
  }
#endif
};
}  // namespace

void hsv_to_rgb_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi) {
  const int lanes = static_cast<int>(hn::Lanes(D32()));
  const int vector_width = roi.width - roi.width % lanes;
  const ByteScale scale;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += lanes) {
      const V32 px = load_pixels(in + 4 * x);
      const VF s = scale.fraction(channel<1>(px));
      const VF v = to_float(channel<2>(px));
      const VF sector = scale.sector(channel<0>(px));
      // floor of a float is exact in float, as the double floor of the reference.
      const VF floor = hn::Floor(sector);
      const VF f = hn::Sub(sector, floor);
      const V32 index = truncate_to_int(floor);
      const VF p = hn::Mul(hn::Sub(splat(1.0f), s), v);
      const VF q = hn::Mul(hn::Sub(splat(1.0f), hn::Mul(s, f)), v);
      const VF t = hn::Mul(hn::Sub(splat(1.0f), hn::Mul(s, hn::Sub(splat(1.0f), f))), v);
      // Sectors 0..5: (v t p) (q v p) (p v t) (p q v) (t p v) (v p q). A grey pixel (s = 0)
      // needs no case of its own: p, q and t all equal v exactly.
      const auto below = [&](int n) {
        return hn::RebindMask(DF(), hn::Lt(index, hn::Set(D32(), n)));
      };
      const auto is = [&](int n) { return hn::RebindMask(DF(), hn::Eq(index, hn::Set(D32(), n))); };
      const VF out0 = hn::IfThenElse(below(2), hn::IfThenElse(is(0), v, q),
                                     hn::IfThenElse(below(4), p, hn::IfThenElse(is(4), t, v)));
      const VF out1 =
          hn::IfThenElse(below(3), hn::IfThenElse(is(0), t, v), hn::IfThenElse(is(3), q, p));
      const VF out2 =
          hn::IfThenElse(below(2), p, hn::IfThenElse(is(2), t, hn::IfThenElse(below(5), v, q)));
      store_pixels(out + 4 * x, merge_channels(round_half_up(out0), round_half_up(out1),
                                               round_half_up(out2), load_pixels(out + 4 * x)));
    }
  }
  if (vector_width < roi.width)
    ref::hsv_to_rgb_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                           {roi.width - vector_width, roi.height});
}

#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
