// Reference row loops of the frame layer, and the entry points that run a level's kernels over
// a region.
#include <cstddef>

#include "primitives/compose/compose.h"
#include "primitives/compose/compose_variants.h"
#include "primitives/core/pool.h"

namespace qor {
namespace ref {

void silhouette_8u_c4(const uint8_t* pixels, uint8_t* mask, int width) {
  for (int x = 0; x < width; ++x)
    if (pixels[4 * x + 3] > kOpaqueAlpha) mask[x] = 255;
}

void paint_8u_c4(const uint8_t* soft, uint8_t* pixels, int width, uint32_t colour, int32_t alpha) {
  for (int x = 0; x < width; ++x) {
    const int32_t m = soft[x];
    if (m == 0) continue;
    uint8_t* pixel = pixels + 4 * x;
    pixel[0] = static_cast<uint8_t>(colour);
    pixel[1] = static_cast<uint8_t>(colour >> 8);
    pixel[2] = static_cast<uint8_t>(colour >> 16);
    // The product wraps like the 32-bit multiply it stands for when alpha lies outside 0..255.
    const auto product =
        static_cast<int32_t>(static_cast<uint32_t>(alpha) * static_cast<uint32_t>(m));
    pixel[3] = static_cast<uint8_t>(product / 255);
  }
}

}  // namespace ref

void frame_silhouette(const uint8_t* pixels, std::ptrdiff_t step, uint8_t* mask,
                      std::ptrdiff_t mask_step, IppiSize roi) {
  SilhouetteKernel* const kernel = family_kernels(kComposeKernels).silhouette;
  for_row_bands(roi.height, 4 * int64_t{roi.width}, [&](int first, int end) {
    for (int y = first; y < end; ++y)
      kernel(pixels + y * step, mask + y * mask_step, roi.width);
  });
}

void frame_paint(const uint8_t* soft, std::ptrdiff_t soft_step, uint8_t* pixels,
                 std::ptrdiff_t step, IppiSize roi, uint32_t colour, int32_t alpha) {
  PaintKernel* const kernel = family_kernels(kComposeKernels).paint;
  for_row_bands(roi.height, 8 * int64_t{roi.width}, [&](int first, int end) {
    for (int y = first; y < end; ++y)
      kernel(soft + y * soft_step, pixels + y * step, roi.width, colour, alpha);
  });
}

}  // namespace qor
