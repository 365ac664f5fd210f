// Blue-green-red to hue-lightness-saturation and hue-lightness-saturation to red-green-blue, in
// single precision with every operation rounded in the order written (no fused or reordered
// arithmetic): the bytes depend on it. Hue 255 stands for 360 degrees.
#include <cstddef>

#include "primitives/colour/colour.h"
#include "primitives/colour/colour_hls_hsv.h"
#include "primitives/colour/colour_variants.h"
#include "primitives/core/pool.h"

namespace qor::ref {

// Each pixel's bytes 0, 1 and 2 are read as blue, green and red over 255; hue, lightness and
// saturation go to bytes 0, 1 and 2, and byte 3 of the output is never written.
void bgr_to_hls_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi) {
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < roi.width; ++x) {
      const float b = in[4 * x + 0] / 255.0f;
      const float g = in[4 * x + 1] / 255.0f;
      const float r = in[4 * x + 2] / 255.0f;
      const float larger = r > g ? r : g;
      const float max = larger > b ? larger : b;
      const float smaller = g < r ? g : r;
      const float min = b < smaller ? b : smaller;
      const float delta = max - min;
      const float sum = min + max;
      const float lightness = 0.5f * sum;
      float hue = 0.0f;
      float saturation = 0.0f;
      // A grey pixel (delta 0) keeps hue and saturation at 0 and skips both divisions by zero.
      if (delta != 0.0f) {
        // lightness <= 0.5 is the same as sum <= 1, so the denominator is sum or 2 - sum, and both
        // are positive whenever delta is not 0.
        saturation = lightness <= 0.5f ? delta / sum : delta / (2.0f - sum);
        // Ties go to red, then green: for r = g = 1 and b = 0 the red case gives (1 - 0) x 60 / 1
        // = 60.
        if (r == max)
          hue = (g - b) * 60.0f / delta;
        else if (g == max)
          hue = 60.0f * (b - r) / delta + 120.0f;
        else
          hue = 60.0f * (r - g) / delta + 240.0f;
        // Only the red case goes negative: magenta (r = b = 1, g = 0) gives -60, which is stored
        // as 300.
        if (hue < 0.0f) hue = hue + 360.0f;
      }
      // Each byte comes from adding kHalfDown and truncating toward zero; all three values are
      // non-negative, so this rounds with a threshold just below one half.
      out[4 * x + 0] = static_cast<uint8_t>(static_cast<int>(hue * 255.0f / 360.0f + kHalfDown));
      out[4 * x + 1] = static_cast<uint8_t>(static_cast<int>(lightness * 255.0f + kHalfDown));
      out[4 * x + 2] = static_cast<uint8_t>(static_cast<int>(saturation * 255.0f + kHalfDown));
    }
  }
}

namespace {
// The colour ramp of the inverse: rising over 0..60 degrees, m2 up to 180, falling to 240.
inline float hls_value(float m1, float m2, float h) {
  // For m1 = 0 and m2 = 1, h = 30 gives 0.5, h = 200 gives 40 / 60, and h = 300 gives m1.
  if (h < 60.0f) return (m2 - m1) * h / 60.0f + m1;
  if (h < 180.0f) return m2;
  if (h < 240.0f) return (m2 - m1) * (240.0f - h) / 60.0f + m1;
  return m1;
}
// The inverse rounds with exactly 0.5, unlike the forward conversion's kHalfDown.
inline uint8_t to_byte(float value) {
  return static_cast<uint8_t>(static_cast<int>(value * 255.0f + 0.5f));
}
}  // namespace

void hls_to_rgb_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi) {
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < roi.width; ++x) {
      const float hue = in[4 * x + 0] * 360.0f / 255.0f;
      const float lightness = in[4 * x + 1] / 255.0f;
      const float saturation = in[4 * x + 2] / 255.0f;
      float value[3] = {lightness, lightness, lightness};
      if (saturation != 0.0f) {
        const float m2 = lightness <= 0.5f ? (1.0f + saturation) * lightness
                                           : lightness + saturation - saturation * lightness;
        // m1 and m2 are the low and high ends of the ramp: for S = 1 and L <= 0.5, m2 = 2L and m1
        // = 0.
        const float m1 = lightness + lightness - m2;
        float h0 = hue + 120.0f;
        // Only values strictly above 360 wrap; exactly 360, from hue byte 170 (240 degrees), stays
        // and falls in the m1 range, the same value that 0 gives.
        if (h0 > 360.0f) h0 = h0 - 360.0f;
        float h2 = hue - 120.0f;
        if (h2 < 0.0f) h2 = h2 + 360.0f;
        // Bytes 0, 1 and 2 take the ramp at hue + 120, hue and hue - 120.
        value[0] = hls_value(m1, m2, h0);
        value[1] = hls_value(m1, m2, hue);
        value[2] = hls_value(m1, m2, h2);
      }
      out[4 * x + 0] = to_byte(value[0]);
      out[4 * x + 1] = to_byte(value[1]);
      out[4 * x + 2] = to_byte(value[2]);
    }
  }
}

}  // namespace qor::ref

extern "C" IppStatus ippiBGRToHLS_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst,
                                          int dst_step, IppiSize roi) {
  // Checks run null pointers, then size, then step; a failing call returns before writing
  // anything.
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  if (src_step < 1 || dst_step < 1) return ippStsStepErr;
  const qor::ColourKernels& kernels = qor::family_kernels(qor::kColourKernels);
  // The lambda passes each band's pointers and size, with the unchanged steps, to the chosen
  // kernel.
  qor::for_region_bands(src, src_step, dst, dst_step, roi, 16 * int64_t{roi.width},
                        [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                          kernels.bgr_to_hls(in, src_step, out, dst_step, band);
                        });
  return ippStsNoErr;
}

extern "C" IppStatus ippiHLSToRGB_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst,
                                          int dst_step, IppiSize roi) {
  // Unlike the forward entry, no step check follows the size check.
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  const qor::ColourKernels& kernels = qor::family_kernels(qor::kColourKernels);
  qor::for_region_bands(src, src_step, dst, dst_step, roi, 16 * int64_t{roi.width},
                        [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                          kernels.hls_to_rgb(in, src_step, out, dst_step, band);
                        });
  return ippStsNoErr;
}
