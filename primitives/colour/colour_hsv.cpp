// Red-green-blue to hue-saturation-value and back. Value and the zero tests are integers;
// hue and saturation are single precision in the order written (no fused or reordered
// arithmetic). Hue 255 stands for 360 degrees.
#include <cmath>
#include <cstddef>

#include "primitives/colour/colour.h"
#include "primitives/colour/colour_variants.h"
#include "primitives/core/pool.h"

namespace qor::ref {

// Reads four bytes per pixel, with steps in bytes per row. It writes hue, saturation and value to
// bytes 0 to 2 and never touches byte 3 of the destination.
void rgb_to_hsv_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi) {
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < roi.width; ++x) {
      const int c0 = in[4 * x + 0], c1 = in[4 * x + 1], c2 = in[4 * x + 2];
      const int value = c0 > c1 ? (c0 > c2 ? c0 : c2) : (c1 > c2 ? c1 : c2);
      const int min = c0 < c1 ? (c0 < c2 ? c0 : c2) : (c1 < c2 ? c1 : c2);
      const int delta = value - min;
      int hue_byte = 0;
      int saturation = 0;
      // A pixel whose channels are all equal keeps hue 0 and saturation 0, which also keeps the
      // division by delta and by value away from zero.
      if (value != 0 && delta != 0) {
        // For example, delta 100 and value 200 give 100/200 × 255 + 0.5 = 128.
        saturation =
            static_cast<int>(static_cast<float>(delta) / static_cast<float>(value) * 255.0f + 0.5f);
        const float k = 1.0f / static_cast<float>(delta);
        // Later rules replace earlier ones: c2 wins over c1 and c1 over c0 on a tie.
        float h = 0.0f;
        // Each rule yields a position in sixths of a turn; with c0 the largest, it lies between -1
        // and 1.
        if (c0 == value) h = static_cast<float>(c1 - c2) * k;
        if (c1 == value)
          h = 2.0f - static_cast<float>(value - c2) * k + static_cast<float>(value - c0) * k;
        if (c2 == value)
          h = static_cast<float>(value - c1) * k + 4.0f - static_cast<float>(value - c0) * k;
        // Six sixths map onto 255. For {200,200,100} both the c0 and c1 rules give 1, which scales
        // to 42.5 and rounds to 43.
        h = h * 255.0f / 6.0f;
        // A negative hue wraps by one turn. For {255,0,1}, -1/255 scales to -0.167 and becomes
        // 254.83, which rounds to 255.
        if (h < 0.0f) h = h + 255.0f;
        // h is not negative here, so truncating after adding 0.5 rounds halves up.
        hue_byte = static_cast<int>(h + 0.5f);
      }
      out[4 * x + 0] = static_cast<uint8_t>(hue_byte);
      out[4 * x + 1] = static_cast<uint8_t>(saturation);
      out[4 * x + 2] = static_cast<uint8_t>(value);
    }
  }
}

// Inverts the byte layout of rgb_to_hsv: hue in byte 0, saturation in byte 1, value in byte 2.
// Byte 3 of the destination is left as it was.
void hsv_to_rgb_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi) {
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < roi.width; ++x) {
      const int hue = in[4 * x + 0];
      const float s = in[4 * x + 1] / 255.0f;
      const float v = static_cast<float>(in[4 * x + 2]);
      float rgb[3] = {v, v, v};
      // Saturation 0 gives grey v in all three channels whatever the hue.
      if (in[4 * x + 1] != 0) {
        // Hue 255 is a full turn: it starts the first sector again.
        const float sector = hue == 255 ? 0.0f : hue * 360.0f / 255.0f / 60.0f;
        const float floor = static_cast<float>(std::floor(static_cast<double>(sector)));
        const float f = sector - floor;
        const float p = (1.0f - s) * v;
        const float q = (1.0f - s * f) * v;
        const float t = (1.0f - s * (1.0f - f)) * v;
        // Because floor never exceeds 5, the default case is sector 5.
        switch (static_cast<int>(floor)) {
          case 0:
            rgb[0] = v, rgb[1] = t, rgb[2] = p;
            break;
          case 1:
            rgb[0] = q, rgb[1] = v, rgb[2] = p;
            break;
          case 2:
            rgb[0] = p, rgb[1] = v, rgb[2] = t;
            break;
          case 3:
            rgb[0] = p, rgb[1] = q, rgb[2] = v;
            break;
          case 4:
            rgb[0] = t, rgb[1] = p, rgb[2] = v;
            break;
          default:
            rgb[0] = v, rgb[1] = p, rgb[2] = q;
            break;
        }
      }
      // Every result lies between 0 and 255, so adding 0.5 and truncating rounds to the nearest
      // byte.
      for (int c = 0; c < 3; ++c)
        out[4 * x + c] = static_cast<uint8_t>(static_cast<int>(rgb[c] + 0.5f));
    }
  }
}

}  // namespace qor::ref

// Checks only the pointers and then the size; the steps pass through unchecked. It then runs the
// selected kernel family's rgb_to_hsv over bands of the region. Each band reuses the caller's
// steps with pointers moved to the band.
extern "C" IppStatus ippiRGBToHSV_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst,
                                          int dst_step, IppiSize roi) {
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  const qor::ColourKernels& kernels = qor::family_kernels(qor::kColourKernels);
  qor::for_region_bands(src, src_step, dst, dst_step, roi, 16 * int64_t{roi.width},
                        [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                          kernels.rgb_to_hsv(in, src_step, out, dst_step, band);
                        });
  return ippStsNoErr;
}

// The same checks and banding as the forward primitive, running hsv_to_rgb instead.
extern "C" IppStatus ippiHSVToRGB_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst,
                                          int dst_step, IppiSize roi) {
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  const qor::ColourKernels& kernels = qor::family_kernels(qor::kColourKernels);
  qor::for_region_bands(src, src_step, dst, dst_step, roi, 16 * int64_t{roi.width},
                        [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                          kernels.hsv_to_rgb(in, src_step, out, dst_step, band);
                        });
  return ippStsNoErr;
}
