// Four-channel to grey: weights 0.299, 0.587, 0.114 in units of 1/32768 on bytes 0, 1, 2 in
// that order, rounded half up. The weights sum to 32769, yet 255 still maps to 255. The grey goes
// to one byte a pixel, or back into four-channel pixels (grey, grey, grey, 255).
#include <cstddef>

#include "primitives/colour/colour.h"
#include "primitives/colour/colour_variants.h"
#include "primitives/core/pool.h"

namespace qor::ref {
namespace {
// The weights sum to 32769; adding 16384 and shifting by 15 rounds half up. For example, bytes 10,
// 20, 30 give 97980 + 384700 + 112080 + 16384 = 611144, which shifts down to 18. Bytes 255, 255,
// 255 give 8372479, which shifts down to 255.
uint8_t grey_of(const uint8_t* px) {
  return static_cast<uint8_t>((9798 * px[0] + 19235 * px[1] + 3736 * px[2] + 16384) >> 15);
}
}  // namespace

void rgb_to_gray_8u_ac4c1(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                          IppiSize roi) {
  // Byte 3 of each pixel is never read, and only roi.width output bytes are written per row.
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < roi.width; ++x)
      out[x] = grey_of(in + 4 * x);
  }
}

void rgb_to_gray_8u_ac4c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                          IppiSize roi) {
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < roi.width; ++x) {
      const uint8_t grey = grey_of(in + 4 * x);
      // The grey fills bytes 0, 1 and 2, and byte 3 is always set to 255, whatever the source
      // alpha.
      out[4 * x + 0] = out[4 * x + 1] = out[4 * x + 2] = grey;
      out[4 * x + 3] = 0xFF;
    }
  }
}

}  // namespace qor::ref

namespace qor {

// There are no argument checks here; the caller supplies non-null pointers and a positive size.
void rgb_to_gray_8u_ac4c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                          IppiSize roi) {
  const ColourKernels& kernels = family_kernels(kColourKernels);
  // Bands keep the caller's steps, and in and out point at each band's first row.
  for_region_bands(src, src_step, dst, dst_step, roi, 8 * int64_t{roi.width},
                   [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                     kernels.rgb_to_gray_c4(in, src_step, out, dst_step, band);
                   });
}

}  // namespace qor

extern "C" IppStatus ippiRGBToGray_8u_AC4C1R(const uint8_t* src, int src_step, uint8_t* dst,
                                             int dst_step, IppiSize roi) {
  // A null pointer is reported before a bad size; the steps are passed through unchanged.
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  const qor::ColourKernels& kernels = qor::family_kernels(qor::kColourKernels);
  qor::for_region_bands(src, src_step, dst, dst_step, roi, 8 * int64_t{roi.width},
                        [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                          kernels.rgb_to_gray(in, src_step, out, dst_step, band);
                        });
  return ippStsNoErr;
}
