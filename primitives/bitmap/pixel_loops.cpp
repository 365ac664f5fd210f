// Reference row loops of the bitmap utilities (one pixel at a time, exactly the bytes the rules
// name), and the entry points that run a level's kernels over a region.
#include "primitives/bitmap/bitmap.h"
#include "primitives/bitmap/bitmap_variants.h"
#include "primitives/core/pool.h"

namespace qor {
namespace ref {

// Only byte 3 of each pixel is written; a width of 0 or less writes nothing.
void set_alpha_8u_c4(uint8_t* row, int width, uint8_t alpha) {
  for (int x = 0; x < width; ++x)
    row[4 * x + 3] = alpha;
}

void black_on_transparent_8u_c4(uint8_t* dst, const uint8_t* mask, int width) {
  for (int x = 0; x < width; ++x) {
    // Only the mask's alpha byte decides. The destination's own alpha plays no part, and nonzero
    // mask alphas leave all four bytes alone.
    if (mask[4 * x + 3] != 0) continue;
    dst[4 * x] = 0;
    dst[4 * x + 1] = 0;
    dst[4 * x + 2] = 0;
    dst[4 * x + 3] = 255;
  }
}

// The source advances 3 bytes and the destination 4 per pixel. For example, width 2 reads
// src[0..5] and writes dst[0..7].
void bgr_to_bgra_8u(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    dst[4 * x] = src[3 * x];
    dst[4 * x + 1] = src[3 * x + 1];
    dst[4 * x + 2] = src[3 * x + 2];
    dst[4 * x + 3] = 255;
  }
}

}  // namespace ref

void bitmap_set_alpha(uint8_t* pixels, std::ptrdiff_t step, IppiSize roi, uint8_t alpha) {
  // The kernel is picked once, outside the band lambda, so every band runs the same level's
  // routine.
  SetAlphaKernel* const kernel = family_kernels(kBitmapKernels).set_alpha;
  // The bytes per row are 4 per pixel, computed in int64_t so that a width above INT_MAX / 4
  // cannot overflow int.
  for_row_bands(roi.height, 4 * int64_t{roi.width}, [&](int first, int end) {
    // y * step is a ptrdiff_t product because step is one, so row offsets beyond int's range hold.
    for (int y = first; y < end; ++y)
      kernel(pixels + y * step, roi.width, alpha);
  });
}

void bitmap_black_on_transparent(uint8_t* pixels, std::ptrdiff_t step, const uint8_t* mask,
                                 std::ptrdiff_t mask_step, IppiSize roi) {
  BlackOnTransparentKernel* const kernel = family_kernels(kBitmapKernels).black_on_transparent;
  // This is 8 bytes per pixel: 4 of the mask read, plus 4 of pixels read and written.
  for_row_bands(roi.height, 8 * int64_t{roi.width}, [&](int first, int end) {
    for (int y = first; y < end; ++y)
      kernel(pixels + y * step, mask + y * mask_step, roi.width);
  });
}

// A single row runs directly, without row bands.
void bitmap_bgr_to_bgra(const uint8_t* src, uint8_t* dst, int width) {
  family_kernels(kBitmapKernels).bgr_to_bgra(src, dst, width);
}

BgrToBgraRow* bitmap_bgr_to_bgra_row() {
  return family_kernels(kBitmapKernels).bgr_to_bgra;
}

}  // namespace qor
