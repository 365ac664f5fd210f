// Reference row loops of the bitmap utilities: one pixel at a time, exactly the bytes the rules
// name.
#include "ops/bitmap/pixel_loops.h"

namespace qor::ref {

void set_alpha_8u_c4(uint8_t* row, int width, uint8_t alpha) {
  for (int x = 0; x < width; ++x)
    row[4 * x + 3] = alpha;
}

void black_on_transparent_8u_c4(uint8_t* dst, const uint8_t* mask, int width) {
  for (int x = 0; x < width; ++x) {
    if (mask[4 * x + 3] != 0) continue;
    dst[4 * x] = 0;
    dst[4 * x + 1] = 0;
    dst[4 * x + 2] = 0;
    dst[4 * x + 3] = 255;
  }
}

void bgr_to_bgra_8u(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    dst[4 * x] = src[3 * x];
    dst[4 * x + 1] = src[3 * x + 1];
    dst[4 * x + 2] = src[3 * x + 2];
    dst[4 * x + 3] = 255;
  }
}

}  // namespace qor::ref
