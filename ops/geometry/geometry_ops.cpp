// Geometry exports: rotate-scale-shift about the centre, quadrangle warps, rotation into a new
// image, mirror, crop and replicated border. Each checks its objects, builds one primitive's
// arguments from them and turns the status into its result.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "frame/bitmap_view.h"
#include "frame/call_scope.h"
#include "frame/export.h"
#include "frame/report_sites.h"
#include "primitives/border/border.h"
#include "primitives/core/exact_math.h"
#include "primitives/warp/warp.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qor {
namespace {

// Linear interpolation with the edges smoothed: every warp and rotation of the library.
constexpr unsigned kWarpCode = 0x80000002u;

// The common check: both objects with pixels at 32 bits, source first.
bool valid_pair(const BitmapView& dst, const BitmapView& src) {
  return src.is_bgra32() && dst.is_bgra32();
}

// The whole-image quadrangle (0, 0), (W, 0), (W, H), (0, H).
void whole_quad(const BitmapView& image, double quad[4][2]) {
  const double w = image.width(), h = image.height();
  const double corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  for (int i = 0; i < 4; ++i)
    quad[i][0] = corners[i][0], quad[i][1] = corners[i][1];
}

// The quadrangle warp of both affine exports; a null quadrangle reaches the primitive, which
// refuses it (ippStsNullPtrErr, reported).
int warp_affine_quads(const ReportSite& site, const BitmapView& out, const BitmapView& in,
                      const double src_quad[4][2], const double dst_quad[4][2]) {
  CallScope call(site);
  return call.finish(ippiWarpAffineQuads_8u_C4R(in.bits(), in.size(), in.pitch(), in.rect(),
                                                src_quad, out.bits(), out.pitch(), out.rect(),
                                                dst_quad, kWarpCode));
}

// The flip axis of a mirror mode: 0 reverses each row, 2 both, anything else the row order.
int flip_axis(int mode) {
  return mode == 0 ? 1 : mode == 2 ? 2 : 0;
}

}  // namespace
}  // namespace qor

using qor::BitmapView;
using qor::CallScope;

extern "C" QOR_EXPORT int ImageGeometry(void* dst, void* src, double angle, double shift_x,
                                        double shift_y, double scale_x, double scale_y) noexcept {
  const BitmapView in(src), out(dst);
  if (!qor::valid_pair(out, in)) return 0;
  CallScope call(qor::kReportImageGeometry);
  // The ten-digit pi, not the full double: angles of 90 leave cos slightly off 0.
  const double a = angle * 3.1415926535 / 180;
  const double co = qor::exact::cos(a), si = qor::exact::sin(a);
  const double cx = 0.5 * in.width(), cy = 0.5 * in.height();
  const double tx = shift_x, ty = shift_y, sx = scale_x, sy = scale_y;
  // (x', y') = (cx + tx, cy - ty) + R (sx (x - cx), sy (y - cy)), R = [[co, si], [-si, co]].
  const double matrix[2][3] = {
      {co * sx, si * sy, cx + tx - cy * sy * si - cx * sx * co},
      {-si * sx, co * sy, cx * sx * si + cy - ty - cy * sy * co},
  };
  return call.finish(ippiWarpAffineMatrix_8u_C4R(in.bits(), in.size(), in.pitch(), in.rect(),
                                                 out.bits(), out.pitch(), out.rect(), matrix,
                                                 qor::kWarpCode));
}

extern "C" QOR_EXPORT int ImageWarpAffineQuad(void* dst, void* src,
                                              const double dst_quad[4][2]) noexcept {
  const BitmapView in(src), out(dst);
  if (!qor::valid_pair(out, in)) return 0;
  double whole[4][2];
  qor::whole_quad(in, whole);
  return qor::warp_affine_quads(qor::kReportImageWarpAffineQuad, out, in, whole, dst_quad);
}

extern "C" QOR_EXPORT int ImageWarpAffineQuadEx(void* dst, void* src, const double dst_quad[4][2],
                                                const double src_quad[4][2]) noexcept {
  const BitmapView in(src), out(dst);
  if (!qor::valid_pair(out, in)) return 0;
  return qor::warp_affine_quads(qor::kReportImageWarpAffineQuadEx, out, in, src_quad, dst_quad);
}

extern "C" QOR_EXPORT int ImageWarpPerspectQuad(void* dst, void* src,
                                                const double dst_quad[4][2]) noexcept {
  const BitmapView in(src), out(dst);
  if (!qor::valid_pair(out, in)) return 0;
  double whole[4][2];
  qor::whole_quad(in, whole);
  // Failures are not reported.
  return ippiWarpPerspectiveQuads_8u_C4R(in.bits(), in.size(), in.pitch(), in.rect(), whole,
                                         out.bits(), out.pitch(), out.rect(), dst_quad,
                                         qor::kWarpCode) >= 0
             ? 1
             : 0;
}

extern "C" QOR_EXPORT void* ippRotate(void* src, double angle) noexcept {
  const BitmapView in(src);
  if (src == nullptr || in.bit_count() != 32) return nullptr;
  double bound[2][2] = {{0, 0}, {0, 0}};
  ippiRotateGetBound(in.rect(), bound, angle, 0, 0);
  // The box runs between the centres of the corner pixels, so the image is one pixel wider and
  // higher than its extent: at 0 that is W x H and at 90 H x W, and the whole turned picture
  // lands in it. A box no image can hold (a non-finite angle, say) gives no image.
  const double span_x = bound[1][0] - bound[0][0], span_y = bound[1][1] - bound[0][1];
  if (!(span_x >= 0 && span_x < 0x7FFFFF00) || !(span_y >= 0 && span_y < 0x7FFFFF00))
    return nullptr;
  const int width = static_cast<int>(span_x + 0.5) + 1;
  const int height = static_cast<int>(span_y + 0.5) + 1;
  qor::TempObject image;
  if (!image) return nullptr;
  const BitmapView out = qor::allocate_bgra32(image.get(), width, height);
  const IppStatus status =
      ippiRotateShift_8u_C4R(in.bits(), in.size(), in.pitch(), in.rect(), out.bits(), out.pitch(),
                             out.rect(), angle, -bound[0][0], -bound[0][1], qor::kWarpCode);
  // A refused rotation (a one-row source, no pixels) gives no image rather than a blank one.
  if (status < 0) return nullptr;
  return image.release();
}

extern "C" QOR_EXPORT void* ippMirror(void* src, int mode) noexcept {
  const BitmapView in(src);
  if (!in.is_bgra32()) return nullptr;
  qor::TempObject image;
  if (!image) return nullptr;
  const BitmapView out = qor::allocate_bgra32(image.get(), in.width(), in.height());
  if (ippiFlip_8u_C4R(in.bits(), in.pitch(), out.bits(), out.pitch(), in.size(),
                      qor::flip_axis(mode)) != ippStsNoErr)
    return nullptr;
  return image.release();
}

extern "C" QOR_EXPORT int ippMirrorEx(void* dst, void* src, int mode) noexcept {
  const BitmapView in(src), out(dst);
  // Both must hold 32-bit pixels of the same size: the flip reads the source by the
  // destination's size and four bytes a pixel.
  if (!in.is_bgra32() || !out.is_bgra32()) return 0;
  if (in.width() != out.width() || in.height() != out.height()) return 0;
  return ippiFlip_8u_C4R(in.bits(), in.pitch(), out.bits(), out.pitch(), out.size(),
                         qor::flip_axis(mode)) == ippStsNoErr
             ? 1
             : 0;
}

extern "C" QOR_EXPORT void* ippCropRect(void* src, int x, int y, int width, int height) noexcept {
  const BitmapView in(src);
  // The copy reads width x 4 bytes of height rows from (x, y): the source must hold 32-bit
  // pixels and the rectangle must lie inside it.
  if (!in.is_bgra32()) return nullptr;
  if (x < 0 || y < 0 || int64_t{x} + width > in.width() || int64_t{y} + height > in.height())
    return nullptr;
  CallScope call(qor::kReportIppCropRect);
  qor::TempObject image;
  IppStatus status = ippStsErr;
  if (width < 1 || height < 1) {
    status = ippStsSizeErr;  // what the copy says of an empty rectangle
  } else if (image) {
    const BitmapView out = qor::allocate_bgra32(image.get(), width, height);
    if (out.has_pixels())
      status = ippiCopy_8u_C4R(in.at(x, y), in.pitch(), out.bits(), out.pitch(), {width, height});
  }
  if (!call.finish(status)) return nullptr;
  return image.release();
}

extern "C" QOR_EXPORT int MakeBorder(void* dst, void* src, int width, int height, int rows_after,
                                     int columns_before) noexcept {
  const BitmapView in(src), out(dst);
  if (!qor::valid_pair(out, in)) return 0;
  CallScope call(qor::kReportMakeBorder);
  const int region_width = width == -1 ? out.width() : std::min(width, out.width());
  const int region_height = height == -1 ? out.height() : std::min(height, out.height());
  // The top border counts from the full destination height, even when the region is lower.
  const int64_t top = int64_t{out.height()} - rows_after - in.height();
  if (top < INT32_MIN || top > INT32_MAX) return call.finish(ippStsSizeErr);
  return call.finish(ippiCopyReplicateBorder_8u_C4R(in.bits(), in.pitch(), in.size(), out.bits(),
                                                    out.pitch(), {region_width, region_height},
                                                    static_cast<int>(top), columns_before));
}
