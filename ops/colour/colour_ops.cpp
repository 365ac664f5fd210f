// The colour-space exports: HLS and HSV image to image, planar YUV 4:2:0 from and to images or
// raw bitmaps, and grey. Thin wrappers: check, call one primitive, report a failure.
#include "ops/colour/colour_ops.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/bitmap_view.h"
#include "frame/call_scope.h"
#include "frame/export.h"
#include "primitives/colour/colour.h"
#include "primitives/core/pool.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qor {
namespace {

// Both objects present with pixels at 32 bits. The destination must also hold the source's
// width and height: a smaller one is refused rather than written past.
bool checked_pair(const BitmapView& out, const BitmapView& in) {
  return in.is_bgra32() && out.is_bgra32() && out.width() >= in.width() &&
         out.height() >= in.height();
}

}  // namespace

int convert_image(void* dst, void* src, const ReportSite& site, PixelPrimitive* primitive,
                  bool opaque_black_first) {
  const BitmapView in(src), out(dst);
  if (!checked_pair(out, in)) return 0;
  CallScope call(site);
  const bool in_place = out.bits() == in.bits();
  // In place, the fill would erase the source; what it leaves behind (alpha 255, as no area
  // lies outside the region) is set after the conversion instead. A destination of the source's
  // size is filled here, in bands on the pool, with the bytes the image library's fill writes.
  if (opaque_black_first && !in_place) {
    if (out.width() == in.width() && out.height() == in.height())
      for_row_bands(out.height(), 4 * int64_t{out.width()}, [&](int first, int end) {
        for (int y = first; y < end; ++y)
          std::fill_n(reinterpret_cast<uint32_t*>(out.row(y)), out.width(), 0xFF000000u);
      });
    else
      ImageFill(dst, 0xFF000000u);
  }
  const IppStatus status = primitive(in.bits(), in.pitch(), out.bits(), out.pitch(), in.size());
  if (opaque_black_first && in_place)
    for_row_bands(in.height(), 4 * int64_t{in.width()}, [&](int first, int end) {
      for (int y = first; y < end; ++y)
        for (int x = 0; x < in.width(); ++x)
          in.at(x, y)[3] = 0xFF;
    });
  return call.finish(status);
}

namespace {

// The last memory row of a bitmap, where the YUV exports start (rows are walked upward).
uint8_t* last_row(const BitmapView& image) {
  return image.height() > 0 ? image.row(image.height() - 1) : image.bits();
}

// The 4:2:0 conversion into `out`, last memory row first, alpha 255.
IppStatus planes_to_bitmap(const BitmapView& out, const uint8_t* y, int y_step, const uint8_t* u,
                           int u_step, const uint8_t* v, int v_step) {
  const uint8_t* const planes[3] = {y, u, v};
  const int steps[3] = {y_step, u_step, v_step};
  return ippiYCbCr420ToBGR_8u_P3C4R(planes, steps, last_row(out), -out.pitch(), out.size(), 255);
}

bool checked_planes_target(const BitmapView& out, const uint8_t* y, int y_step, const uint8_t* u,
                           int u_step, const uint8_t* v, int v_step) {
  return out.has_pixels() && y != nullptr && u != nullptr && v != nullptr &&
         out.bit_count() == 32 && v_step >= 0 && u_step >= 0 && y_step >= 0;
}

}  // namespace
}  // namespace qor

using qor::BitmapView;
using qor::CallScope;

extern "C" QOR_EXPORT int RGBToHLS(void* dst, void* src) noexcept {
  return qor::convert_image(dst, src, qor::kReportRGBToHLS, ippiBGRToHLS_8u_AC4R, false);
}

extern "C" QOR_EXPORT int HLSToRGB(void* dst, void* src) noexcept {
  return qor::convert_image(dst, src, qor::kReportHLSToRGB, ippiHLSToRGB_8u_AC4R, false);
}

extern "C" QOR_EXPORT int RGBToHSV(void* dst, void* src) noexcept {
  return qor::convert_image(dst, src, qor::kReportRGBToHSV, ippiRGBToHSV_8u_AC4R, true);
}

extern "C" QOR_EXPORT int HSVToRGB(void* dst, void* src) noexcept {
  return qor::convert_image(dst, src, qor::kReportHSVToRGB, ippiHSVToRGB_8u_AC4R, true);
}

extern "C" QOR_EXPORT int RGBToYUV420(uint8_t* y, int y_step, uint8_t* u, int u_step, uint8_t* v,
                                      int v_step, void* src) noexcept {
  const BitmapView in(src);
  if (y == nullptr || u == nullptr || v == nullptr || !in.has_pixels()) return 0;
  if (y_step < 0 || u_step < 0 || v_step < 0 || in.bit_count() != 32) return 0;
  CallScope call(qor::kReportRGBToYUV420);
  uint8_t* const planes[3] = {y, u, v};
  const int steps[3] = {y_step, u_step, v_step};
  // Last memory row first: row 0 of the planes is the top of a bottom-up bitmap.
  return call.finish(
      ippiBGRToYCbCr420_8u_AC4P3R(qor::last_row(in), -in.pitch(), planes, steps, in.size()));
}

extern "C" QOR_EXPORT int RGBToYUV420Ex(uint8_t* y, int y_step, uint8_t* u, int u_step, uint8_t* v,
                                        int v_step, const void* header,
                                        const void* pixels) noexcept {
  if (y == nullptr || u == nullptr || v == nullptr || header == nullptr || pixels == nullptr)
    return 0;
  if (y_step < 0 || u_step < 0 || v_step < 0) return 0;
  int32_t width = 0, height = 0;
  uint16_t bit_count = 0;
  const auto* fields = static_cast<const uint8_t*>(header);
  std::memcpy(&width, fields + 4, 4);
  std::memcpy(&height, fields + 8, 4);
  std::memcpy(&bit_count, fields + 14, 2);
  // Rows are read as packed 4-byte pixels; a header that describes any other depth describes a
  // smaller buffer than the conversion would read, so it is refused.
  if (bit_count != 32) return 0;
  CallScope call(qor::kReportRGBToYUV420Ex);
  uint8_t* const planes[3] = {y, u, v};
  const int steps[3] = {y_step, u_step, v_step};
  const auto* bits = static_cast<const uint8_t*>(pixels);
  // Too small for a block (negative heights included): the primitive's size error, without
  // forming a pointer outside the buffer. A row too long for a 32-bit step is a size error too.
  if (width < 2 || height < 2)
    return call.finish(ippiBGRToYCbCr420_8u_AC4P3R(bits, 0, planes, steps, {width, height}));
  if (width > INT_MAX / 4) return call.finish(ippStsSizeErr);
  const int row_bytes = 4 * width;  // packed rows, no padding to 4 bytes
  const uint8_t* last = bits + static_cast<std::ptrdiff_t>(height - 1) * row_bytes;
  return call.finish(ippiBGRToYCbCr420_8u_AC4P3R(last, -row_bytes, planes, steps, {width, height}));
}

extern "C" QOR_EXPORT int YUV420ToRGB(void* dst, const uint8_t* y, int y_step, const uint8_t* u,
                                      int u_step, const uint8_t* v, int v_step) noexcept {
  const BitmapView out(dst);
  if (!qor::checked_planes_target(out, y, y_step, u, u_step, v, v_step)) return 0;
  CallScope call(qor::kReportYUV420ToRGB);
  return call.finish(qor::planes_to_bitmap(out, y, y_step, u, u_step, v, v_step));
}

extern "C" QOR_EXPORT int YUV420ToARGB(void* dst, const uint8_t* y, int y_step, const uint8_t* u,
                                       int u_step, const uint8_t* v, int v_step) noexcept {
  const BitmapView out(dst);
  if (!qor::checked_planes_target(out, y, y_step, u, u_step, v, v_step)) return 0;
  CallScope call(qor::kReportYUV420ToARGB);
  qor::TempObject temporary;
  const BitmapView staged = qor::allocate_bgra32(temporary.get(), out.width(), out.height());
  if (!staged.has_pixels()) return call.finish(ippStsErr);
  const IppStatus status = qor::planes_to_bitmap(staged, y, y_step, u, u_step, v, v_step);
  if (status < 0) return call.finish(status);  // the destination is untouched
  // W x H pixels taken consecutively in both images, alpha forced to 255.
  const uint8_t* from = staged.bits();
  uint8_t* to = out.bits();
  // Pixel runs in bands of whole destination rows' worth.
  qor::for_row_bands(out.height(), 4 * int64_t{out.width()}, [&](int first, int end) {
    const auto row_pixels = static_cast<std::size_t>(out.width());
    for (std::size_t i = first * row_pixels; i < end * row_pixels; ++i) {
      std::memcpy(to + 4 * i, from + 4 * i, 3);
      to[4 * i + 3] = 0xFF;
    }
  });
  return call.finish(status);
}

extern "C" QOR_EXPORT void* RGBToGray(void* src) noexcept {
  const BitmapView in(src);
  if (!in.is_bgra32()) return nullptr;
  CallScope call(qor::kReportRGBToGray);
  // The grey goes straight into the new image's pixels as (grey, grey, grey, 255), one pass.
  qor::TempObject image;
  const BitmapView out = qor::allocate_bgra32(image.get(), in.width(), in.height());
  if (!out.has_pixels()) {
    call.finish(ippStsErr);
    return nullptr;
  }
  qor::rgb_to_gray_8u_ac4c4(in.bits(), in.pitch(), out.bits(), out.pitch(), in.size());
  return image.release();
}

extern "C" QOR_EXPORT int RGB32ToGrayEx(uint8_t* dst, const uint8_t* src, int width,
                                        int height) noexcept {
  if (src == nullptr || dst == nullptr) return 0;
  CallScope call(qor::kReportRGB32ToGrayEx);
  // A row whose byte count 4 x width leaves the int range, on either side, cannot be described;
  // it is a size error like width 0.
  if (width > INT_MAX / 4 || width < INT_MIN / 4) return call.finish(ippStsSizeErr);
  return call.finish(ippiRGBToGray_8u_AC4C1R(src, width * 4, dst, width, {width, height}));
}
