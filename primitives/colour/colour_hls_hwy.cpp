// HLS conversions at every vector level from this one source (compiled once per target): one
// pixel per lane in single precision, every operation in the reference's order (vector division
// and comparisons round exactly as scalar ones; nothing fused). Branches become selections;
// lanes of a grey pixel divide by zero and are cleared afterwards.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/colour/colour_hls_hwy.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/colour/colour_hls_hsv.h"
#include "primitives/colour/colour_hwy-inl.h"
#include "primitives/colour/colour_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks

namespace {
HWY_INLINE VF splat(float value) {
  return hn::Set(DF(), value);
}
HWY_INLINE V32 truncate(VF value, float rounding) {
  return truncate_to_int(hn::Add(value, splat(rounding)));
}
// byte / 255 and byte x 360 / 255 by the reference's own expressions. AVX2 reads them from
// tables with gathers, cheaper than dividing; the 128-bit targets have no gather and divide.
class ByteScale {
 public:
#if HWY_TARGET == HWY_AVX2
  ByteScale() {
    for (int b = 0; b < 256; ++b) {
      fraction_[b] = b / 255.0f;
      degrees_[b] = b * 360.0f / 255.0f;
    }
  }
  VF fraction(V32 byte) const {
    return hn::GatherIndex(DF(), fraction_, byte);
  }
  VF degrees(V32 byte) const {
    return hn::GatherIndex(DF(), degrees_, byte);
  }

 private:
  alignas(32) float fraction_[256];
  alignas(32) float degrees_[256];
#else
  VF fraction(V32 byte) const {
    return hn::Div(hn::ConvertTo(DF(), byte), splat(255.0f));
  }
  VF degrees(V32 byte) const {
    return hn::Div(hn::Mul(hn::ConvertTo(DF(), byte), splat(360.0f)), splat(255.0f));
  }
#endif
};
}  // namespace

void bgr_to_hls_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi) {
  const int lanes = static_cast<int>(hn::Lanes(D32()));
  const int vector_width = roi.width - roi.width % lanes;
  const ByteScale scale;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += lanes) {
      const V32 px = load_pixels(in + 4 * x);
      const VF b = scale.fraction(channel<0>(px));
      const VF g = scale.fraction(channel<1>(px));
      const VF r = scale.fraction(channel<2>(px));
      const VF max = hn::Max(hn::Max(r, g), b);
      const VF min = hn::Min(b, hn::Min(g, r));
      const VF delta = hn::Sub(max, min);
      const VF sum = hn::Add(min, max);
      const VF lightness = hn::Mul(splat(0.5f), sum);
      // One division each for saturation and hue: the operands are chosen first, which gives
      // the same quotient as dividing in every branch and choosing after.
      const VF denominator =
          hn::IfThenElse(hn::Le(lightness, splat(0.5f)), sum, hn::Sub(splat(2.0f), sum));
      VF saturation = hn::Div(delta, denominator);
      // Red largest: (G - B) x 60 / delta; green: 60 x (B - R) / delta + 120; else
      // 60 x (R - G) / delta + 240. Products commute exactly; adding 0 in the red case changes
      // only -0 to +0, which rounds to the same byte.
      const auto red_max = hn::Eq(r, max);
      const auto green_max = hn::AndNot(red_max, hn::Eq(g, max));
      const VF difference = hn::IfThenElse(red_max, hn::Sub(g, b),
                                           hn::IfThenElse(green_max, hn::Sub(b, r), hn::Sub(r, g)));
      const VF offset =
          hn::IfThenZeroElse(red_max, hn::IfThenElse(green_max, splat(120.0f), splat(240.0f)));
      VF hue = hn::Add(hn::Div(hn::Mul(difference, splat(60.0f)), delta), offset);
      hue = hn::IfThenElse(hn::Lt(hue, hn::Zero(DF())), hn::Add(hue, splat(360.0f)), hue);
      const auto grey = hn::Eq(delta, hn::Zero(DF()));
      hue = hn::IfThenZeroElse(grey, hue);
      saturation = hn::IfThenZeroElse(grey, saturation);
      const V32 hue_byte = truncate(hn::Div(hn::Mul(hue, splat(255.0f)), splat(360.0f)), kHalfDown);
      const V32 lightness_byte = truncate(hn::Mul(lightness, splat(255.0f)), kHalfDown);
      const V32 saturation_byte = truncate(hn::Mul(saturation, splat(255.0f)), kHalfDown);
      store_pixels(out + 4 * x, merge_channels(hue_byte, lightness_byte, saturation_byte,
                                               load_pixels(out + 4 * x)));
    }
  }
  if (vector_width < roi.width)
    ref::bgr_to_hls_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                           {roi.width - vector_width, roi.height});
}

namespace {
// The ramp of the inverse at hue h: rising below 60, m2 below 180, falling below 240, else m1.
// The rising and falling parts share one division: its operand (h or 240 - h) is chosen first.
HWY_INLINE VF hls_value(VF m1, VF m2, VF h) {
  const auto below60 = hn::Lt(h, splat(60.0f));
  const auto below180 = hn::Lt(h, splat(180.0f));
  const auto below240 = hn::Lt(h, splat(240.0f));
  const VF along = hn::IfThenElse(below60, h, hn::Sub(splat(240.0f), h));
  const VF ramp = hn::Add(hn::Div(hn::Mul(hn::Sub(m2, m1), along), splat(60.0f)), m1);
  const auto on_ramp = hn::Or(below60, hn::AndNot(below180, below240));
  return hn::IfThenElse(on_ramp, ramp, hn::IfThenElse(below180, m2, m1));
}
}  // namespace

void hls_to_rgb_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi) {
  const int lanes = static_cast<int>(hn::Lanes(D32()));
  const int vector_width = roi.width - roi.width % lanes;
  const ByteScale scale;
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < vector_width; x += lanes) {
      const V32 px = load_pixels(in + 4 * x);
      const VF hue = scale.degrees(channel<0>(px));
      const VF lightness = scale.fraction(channel<1>(px));
      const VF saturation = scale.fraction(channel<2>(px));
      const VF m2 = hn::IfThenElse(
          hn::Le(lightness, splat(0.5f)), hn::Mul(hn::Add(splat(1.0f), saturation), lightness),
          hn::Sub(hn::Add(lightness, saturation), hn::Mul(saturation, lightness)));
      const VF m1 = hn::Sub(hn::Add(lightness, lightness), m2);
      VF h0 = hn::Add(hue, splat(120.0f));
      h0 = hn::IfThenElse(hn::Gt(h0, splat(360.0f)), hn::Sub(h0, splat(360.0f)), h0);
      VF h2 = hn::Sub(hue, splat(120.0f));
      h2 = hn::IfThenElse(hn::Lt(h2, hn::Zero(DF())), hn::Add(h2, splat(360.0f)), h2);
      // Saturation 0 needs no case of its own: m2 and m1 are then L exactly (L x 1, L - 0,
      // 2L - L) and the ramp is 0 / 60 + L, so every output is L, as in the reference.
      const VF v0 = hls_value(m1, m2, h0);
      const VF v1 = hls_value(m1, m2, hue);
      const VF v2 = hls_value(m1, m2, h2);
      store_pixels(out + 4 * x, merge_channels(truncate(hn::Mul(v0, splat(255.0f)), 0.5f),
                                               truncate(hn::Mul(v1, splat(255.0f)), 0.5f),
                                               truncate(hn::Mul(v2, splat(255.0f)), 0.5f),
                                               load_pixels(out + 4 * x)));
    }
  }
  if (vector_width < roi.width)
    ref::hls_to_rgb_8u_ac4(src + 4 * vector_width, src_step, dst + 4 * vector_width, dst_step,
                           {roi.width - vector_width, roi.height});
}

#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
