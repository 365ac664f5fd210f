// The exports of ZQ_Image: argument checks, then the plane operations with the kernels of the
// best level this processor runs (chosen once, on first use, by the library's selection rules).
#include "platform/image/plane_kernels.h"
#include "primitives/core/cpu_features.h"

namespace zq {
namespace {

// The level the library's own rules choose for this processor (the stand-in links the library's
// processor selection statically and runs it once, here).
int best_level() {
  static const int level = qor::select_variant(qor::cpu_feature_mask());
  return level;
}

// A level's kernels need no more than its rule checks, and the levels' rules only add features.
bool runnable(int level) {
  return level >= kGeneric && level < qor::kVariantCount && level <= best_level();
}

}  // namespace

const PlaneKernels& kernels() noexcept {
  return kPlaneKernels[best_level()];
}

}  // namespace zq

namespace {

int resize(const zq::PlaneKernels& k, const uint8_t* src, ZQSize src_size, int src_step,
           const ZQRect* src_rect, uint8_t* dst, int dst_step, ZQSize dst_size, double x_factor,
           double y_factor, int interpolation) noexcept {
  if (src == nullptr || src_rect == nullptr || dst == nullptr) return ZQ_STS_NULL_POINTER;
  return zq::plane_resize(k, src, src_size, src_step, *src_rect, dst, dst_step, dst_size, x_factor,
                          y_factor, interpolation);
}

int rotate(const zq::PlaneKernels& k, const uint8_t* src, ZQSize src_size, int src_step,
           const ZQRect* src_rect, uint8_t* dst, int dst_step, const ZQRect* dst_rect, double angle,
           double x_shift, double y_shift, int interpolation) noexcept {
  if (src == nullptr || src_rect == nullptr || dst == nullptr || dst_rect == nullptr)
    return ZQ_STS_NULL_POINTER;
  return zq::plane_rotate(k, src, src_size, src_step, *src_rect, dst, dst_step, *dst_rect, angle,
                          x_shift, y_shift, interpolation);
}

}  // namespace

extern "C" {

ZQ_IMAGE_API int PlaneResize(const uint8_t* src, ZQSize src_size, int src_step,
                             const ZQRect* src_rect, uint8_t* dst, int dst_step, ZQSize dst_size,
                             double x_factor, double y_factor, int interpolation) {
  return resize(zq::kernels(), src, src_size, src_step, src_rect, dst, dst_step, dst_size, x_factor,
                y_factor, interpolation);
}

ZQ_IMAGE_API int PlaneRotate(const uint8_t* src, ZQSize src_size, int src_step,
                             const ZQRect* src_rect, uint8_t* dst, int dst_step,
                             const ZQRect* dst_rect, double angle, double x_shift, double y_shift,
                             int interpolation) {
  return rotate(zq::kernels(), src, src_size, src_step, src_rect, dst, dst_step, dst_rect, angle,
                x_shift, y_shift, interpolation);
}

ZQ_IMAGE_API const zq::PlaneKernels* ZQImageKernelsForLevel(int level) {
  return zq::runnable(level) ? &zq::kPlaneKernels[level] : nullptr;
}

ZQ_IMAGE_API int ZQImagePlaneResizeAt(int level, const uint8_t* src, ZQSize src_size, int src_step,
                                      const ZQRect* src_rect, uint8_t* dst, int dst_step,
                                      ZQSize dst_size, double x_factor, double y_factor,
                                      int interpolation) {
  const zq::PlaneKernels* k = ZQImageKernelsForLevel(level);
  if (k == nullptr) return ZQ_STS_OUT_OF_RANGE;
  return resize(*k, src, src_size, src_step, src_rect, dst, dst_step, dst_size, x_factor, y_factor,
                interpolation);
}

ZQ_IMAGE_API int ZQImagePlaneRotateAt(int level, const uint8_t* src, ZQSize src_size, int src_step,
                                      const ZQRect* src_rect, uint8_t* dst, int dst_step,
                                      const ZQRect* dst_rect, double angle, double x_shift,
                                      double y_shift, int interpolation) {
  const zq::PlaneKernels* k = ZQImageKernelsForLevel(level);
  if (k == nullptr) return ZQ_STS_OUT_OF_RANGE;
  return rotate(*k, src, src_size, src_step, src_rect, dst, dst_step, dst_rect, angle, x_shift,
                y_shift, interpolation);
}

}  // extern "C"
