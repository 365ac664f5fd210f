// Single-precision placement of a half of HarfMergeImage, and the call of the public warp
// export (this file includes the public header, so it defines no export itself).
#include "ops/compose/half_placement.h"

#include <cstdint>

#include "qorimaging/QORImaging.h"

namespace qor {

void half_quadrangle(int destination_width, int destination_height, int width, int height, int half,
                     double quad[4][2]) {
  const float half_width = static_cast<float>(destination_width) * 0.5f;
  const float half_height = static_cast<float>(destination_height) * 0.5f;
  // A half without rows has no aspect; it gets an empty quadrangle, which the warp refuses
  // along with the image itself.
  const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;
  float fitted = static_cast<float>(destination_height) * aspect;
  if (fitted > half_width) fitted = half_width;
  const float a = fitted * 0.5f;                       // half the placed width
  const float b = aspect != 0.0f ? a / aspect : 0.0f;  // half the placed height
  const float centre_x = half == 0 ? static_cast<float>(destination_width) * 0.25f
                                   : static_cast<float>(int64_t{destination_width} * 3) * 0.25f;
  const float corners[4][2] = {{centre_x - a, half_height - b},
                               {centre_x + a, half_height - b},
                               {centre_x + a, half_height + b},
                               {centre_x - a, half_height + b}};
  for (int i = 0; i < 4; ++i) {
    quad[i][0] = static_cast<double>(corners[i][0]);
    quad[i][1] = static_cast<double>(corners[i][1]);
  }
}

int warp_into_quadrangle(void* destination, void* source, const double quad[4][2]) {
  return ImageWarpAffineQuad(destination, source, quad);
}

}  // namespace qor
