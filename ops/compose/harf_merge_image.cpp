// HarfMergeImage: two images side by side, each scaled to fit its half of the destination with
// its aspect ratio kept and centred there. The warp checks the objects and reports its own
// failures; only the right half's result is passed on.
#include "frame/export.h"
#include "ops/compose/half_placement.h"
#include "qorimaging/ZQ_Bitmap.h"

extern "C" QOR_EXPORT int HarfMergeImage(void* destination, void* left, void* right) noexcept {
  const int width = ImageGetWidth(destination);
  const int height = ImageGetHeight(destination);
  double quad[4][2];
  qor::half_quadrangle(width, height, ImageGetWidth(left), ImageGetHeight(left), 0, quad);
  qor::warp_into_quadrangle(destination, left, quad);
  qor::half_quadrangle(width, height, ImageGetWidth(right), ImageGetHeight(right), 1, quad);
  return qor::warp_into_quadrangle(destination, right, quad);
}
