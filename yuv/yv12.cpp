// YV12 resize and rotate: the geometry of each plane of a frame (pointer, step, halved chroma
// sizes, factors, shifts, interpolation), handed to ZQ_Image one plane at a time. Neither export
// writes a log line; what ZQ_Image reports does not change their result. ZQ_Image is the host's
// library and promises nothing about threads: every plane is one call on the calling thread, and
// the worker pool never runs it (our stand-in of it works serially inside a call).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "frame/export.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Image.h"

#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(YuvFrameDesc) == 40);
static_assert(offsetof(YuvFrameDesc, data) == 0);
static_assert(offsetof(YuvFrameDesc, width) == 8);
static_assert(offsetof(YuvFrameDesc, height) == 12);
static_assert(offsetof(YuvFrameDesc, step) == 16);
static_assert(offsetof(YuvFrameDesc, roi) == 24);
#else  // 32-bit WebAssembly: a 4-byte data pointer, the fields that follow 4 bytes earlier
static_assert(sizeof(YuvFrameDesc) == 36);
static_assert(offsetof(YuvFrameDesc, width) == 4);
static_assert(offsetof(YuvFrameDesc, roi) == 20);
#endif
static_assert(sizeof(ZQRect) == 16 && offsetof(ZQRect, height) == 12);

namespace qor {
namespace {

struct PlaneGeometry {
  int width;
  int height;
  ZQRect roi;
};

PlaneGeometry luma_geometry(const YuvFrameDesc& frame) {
  return {frame.width, frame.height, frame.roi};
}

// Chroma planes of 4:2:0 halve every width, height and position, truncating toward zero.
PlaneGeometry chroma_geometry(const PlaneGeometry& luma) {
  return {luma.width / 2,
          luma.height / 2,
          {luma.roi.x / 2, luma.roi.y / 2, luma.roi.width / 2, luma.roi.height / 2}};
}

void resize_plane(const PlaneGeometry& s, const uint8_t* src, int src_pitch, const PlaneGeometry& d,
                  uint8_t* dst, int dst_pitch, int mode, int angle) {
  int code = 0;
  switch (mode) {
    case 0:
    case 2:
      code = ZQ_INTERP_LINEAR;
      break;
    case 3:
      code = ZQ_INTERP_CUBIC;
      break;
    case 1:
      code = ZQ_INTERP_NEAREST;
      break;
    default:
      return;
  }
  // An empty source region has no factor; ZQ_Image would refuse the call.
  if (s.roi.width == 0 || s.roi.height == 0) return;
  double x_factor = static_cast<double>(d.roi.width) / s.roi.width;
  double y_factor = static_cast<double>(d.roi.height) / s.roi.height;
  if (mode == 1 && angle % 180 != 0) {
    // Scaled by the short side over the long one, the picture still fits the region once it is
    // turned by a quarter.
    const double fit = static_cast<double>(std::min(d.roi.width, d.roi.height)) /
                       std::max(d.roi.width, d.roi.height);
    x_factor *= fit;
    y_factor *= fit;
  }
  // The region is advanced to and limited by the destination plane, so no sample outside the
  // plane the descriptor states is written; a region whose origin lies outside writes nothing.
  if (dst == nullptr || dst_pitch < 1 || d.roi.x < 0 || d.roi.y < 0 || d.roi.x >= d.width ||
      d.roi.y >= d.height)
    return;
  const ZQSize region{std::min(d.roi.width, d.width - d.roi.x),
                      std::min(d.roi.height, d.height - d.roi.y)};
  uint8_t* start = dst + static_cast<std::ptrdiff_t>(d.roi.y) * dst_pitch + d.roi.x;
  PlaneResize(src, {s.width, s.height}, src_pitch, &s.roi, start, dst_pitch, region, x_factor,
              y_factor, code);
}

// Turns one packed plane into the packed destination plane of dst_width x dst_height.
void rotate_plane(const uint8_t* src, ZQSize src_size, int src_step, const ZQRect& src_rect,
                  uint8_t* dst, int dst_width, int dst_height, int angle, int code) {
  const ZQRect dst_rect{0, 0, dst_width, dst_height};
  // Under the integer-point model a quarter turn of W samples spans 0 .. W - 1, so the shift
  // that brings it into the destination is the last index, not the size.
  const double x_shift = angle == 270 ? dst_width - 1.0 : 0.0;
  const double y_shift = angle == 90 ? dst_height - 1.0 : 0.0;
  PlaneRotate(src, src_size, src_step, &src_rect, dst, dst_width, &dst_rect, angle, x_shift,
              y_shift, code);
}

int resize_yv12(const YuvFrameDesc* src, const uint8_t* src_y, const uint8_t* src_v,
                const uint8_t* src_u, int src_y_pitch, int src_v_pitch, int src_u_pitch,
                const YuvFrameDesc* dst, uint8_t* dst_y, uint8_t* dst_v, uint8_t* dst_u,
                int dst_y_pitch, int dst_v_pitch, int dst_u_pitch, int mode, int angle,
                const uint8_t* src_extra, int src_extra_pitch, uint8_t* dst_extra,
                int dst_extra_pitch) noexcept {
  if (src == nullptr || dst == nullptr) return 0;
  if (dst->roi.width < 2 || dst->roi.height < 2) return 0;

  const PlaneGeometry src_luma = luma_geometry(*src);
  const PlaneGeometry dst_luma = luma_geometry(*dst);
  resize_plane(src_luma, src_y, src_y_pitch, dst_luma, dst_y, dst_y_pitch, mode, angle);
  if (src_extra != nullptr && dst_extra != nullptr && src_extra_pitch > 0 && dst_extra_pitch > 0)
    resize_plane(src_luma, src_extra, src_extra_pitch, dst_luma, dst_extra, dst_extra_pitch, mode,
                 angle);

  const PlaneGeometry src_chroma = chroma_geometry(src_luma);
  const PlaneGeometry dst_chroma = chroma_geometry(dst_luma);
  resize_plane(src_chroma, src_u, src_u_pitch, dst_chroma, dst_u, dst_u_pitch, mode, angle);
  resize_plane(src_chroma, src_v, src_v_pitch, dst_chroma, dst_v, dst_v_pitch, mode, angle);
  return 1;
}

int rotate_yv12(const YuvFrameDesc* src, const uint8_t* src_y, const uint8_t* src_v,
                const uint8_t* src_u, const YuvFrameDesc* dst, uint8_t* dst_y, uint8_t* dst_v,
                uint8_t* dst_u, int mode, int angle) noexcept {
  if (src == nullptr || dst == nullptr) return 0;
  if (dst->roi.width < 2 || dst->roi.height < 2) return 0;
  if (angle != 90 && angle != 270) return 1;
  const int code = mode == 0 || mode == 2 ? ZQ_INTERP_LINEAR : ZQ_INTERP_NEAREST;

  // Luma rows are read at the region's width. A region wider than the frame would reach past the
  // packed plane, so that plane is left alone.
  if (src->roi.width >= 1 && src->roi.width <= src->width)
    rotate_plane(src_y, {src->width, src->height}, src->roi.width, src->roi, dst_y, dst->width,
                 dst->height, angle, code);

  const ZQSize chroma_size{src->width / 2, src->height / 2};
  // The chroma region is the whole chroma frame placed at the luma region's (unhalved) origin.
  const ZQRect chroma_rect{src->roi.x, src->roi.y, chroma_size.width, chroma_size.height};
  rotate_plane(src_u, chroma_size, chroma_size.width, chroma_rect, dst_u, dst->width / 2,
               dst->height / 2, angle, code);
  rotate_plane(src_v, chroma_size, chroma_size.width, chroma_rect, dst_v, dst->width / 2,
               dst->height / 2, angle, code);
  return 1;
}

}  // namespace
}  // namespace qor

extern "C" QOR_EXPORT int YUVImageResizeYV12(const YuvFrameDesc* src, const uint8_t* src_y,
                                             const uint8_t* src_v, const uint8_t* src_u,
                                             int src_y_pitch, int src_v_pitch, int src_u_pitch,
                                             const YuvFrameDesc* dst, uint8_t* dst_y,
                                             uint8_t* dst_v, uint8_t* dst_u, int dst_y_pitch,
                                             int dst_v_pitch, int dst_u_pitch, int mode, int angle,
                                             const uint8_t* src_extra, int src_extra_pitch,
                                             uint8_t* dst_extra, int dst_extra_pitch) {
  return qor::resize_yv12(src, src_y, src_v, src_u, src_y_pitch, src_v_pitch, src_u_pitch, dst,
                          dst_y, dst_v, dst_u, dst_y_pitch, dst_v_pitch, dst_u_pitch, mode, angle,
                          src_extra, src_extra_pitch, dst_extra, dst_extra_pitch);
}

// Arguments 5 to 7 and 12 to 14 are accepted and not used: every plane is addressed as packed.
extern "C" QOR_EXPORT int YUVImageRotateYV12(const YuvFrameDesc* src, const uint8_t* src_y,
                                             const uint8_t* src_v, const uint8_t* src_u, int, int,
                                             int, const YuvFrameDesc* dst, uint8_t* dst_y,
                                             uint8_t* dst_v, uint8_t* dst_u, int, int, int,
                                             int mode, int angle) {
  return qor::rotate_yv12(src, src_y, src_v, src_u, dst, dst_y, dst_v, dst_u, mode, angle);
}
