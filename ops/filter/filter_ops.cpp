// Blur, smooth, sharpen and median operations on 32-bit image objects: the source with a border
// (copied into a scratch image, or read where it lies when the bytes come out the same), one
// filter primitive run once or n times, the result in the destination.
#include "ops/filter/filter_ops.h"

#include <cstdint>

#include "frame/call_scope.h"
#include "frame/export.h"
#include "primitives/border/border.h"
#include "primitives/filter/filter.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qor {
namespace {

// A width or height grown by `grow` pixels on each side, or -1 when it leaves the int range
// (treated like a failed allocation).
int grown(int size, int64_t grow) {
  const int64_t value = static_cast<int64_t>(size) + 2 * grow;
  return value > INT32_MAX ? -1 : static_cast<int>(value);
}

// Whether a bordered scratch image of width x height could exist (rows 64-byte aligned, the
// whole block addressable by a signed 32-bit size). Operations that read their border where it
// lies still refuse sizes the bordered image could not have, as its allocation would.
bool scratch_possible(int64_t width, int64_t height) {
  if (width < 1 || height < 1) return false;
  const int64_t step = (width * 4 + 63) & ~int64_t{63};
  return step <= INT32_MAX / height;
}

// A failed work allocation reports ippStsErr, as a failed scratch image does.
IppStatus work_status(IppStatus status) {
  return status == ippStsMemAllocErr ? ippStsErr : status;
}

// Window filters: the destination region is filtered from the source surrounded by r repeated
// edge pixels. The box filter reads that border where it lies (its column sums repeat the edge
// columns, its rows repeat the edge rows), the 3 x 3 and 5 x 5 medians from a ring of padded
// row copies; other medians, and a box filter whose destination is its source, read a scratch
// image. A destination larger than the source would ask for pixels the bordered source lacks.
int window_filter(const ReportSite& site, void* dst, void* src, int r, bool median) {
  const BitmapView in(src), out(dst);
  if (!in.is_bgra32() || !out.is_bgra32()) return 0;
  if (out.width() > in.width() || out.height() > in.height()) return 0;

  CallScope call(site);
  // Reading the source where it lies needs a destination apart from it; the same image for
  // both takes the scratch image's road.
  const bool apart = out.bits() != in.bits();
  if (!median && apart) {
    if (r < 0) return call.finish(ippStsSizeErr);  // what the border copy refuses
    if (!scratch_possible(in.width() + 2 * int64_t{r}, in.height() + 2 * int64_t{r}))
      return call.finish(ippStsErr);
    return call.finish(
        work_status(box_filter_canvas(in.bits(), in.pitch(), in.size(), in.size(), {0, 0}, false,
                                      out.bits(), out.pitch(), out.size(), r)));
  }
  // The 3 x 3 and 5 x 5 medians read the bordered rows from a ring of row copies, each made
  // before the destination row that shares its memory is written.
  if (median && (r == 1 || r == 2))
    return call.finish(work_status(median_replicated(in.bits(), in.pitch(), in.size(), out.bits(),
                                                     out.pitch(), out.size(), r)));
  const int width = grown(in.width(), r), height = grown(in.height(), r);
  const AlignedImage padded = call.scratch_c4(width, height);
  if (!padded) return call.finish(ippStsErr);
  IppStatus status = ippiCopyReplicateBorder_8u_C4R(in.bits(), in.pitch(), in.size(), padded.data(),
                                                    padded.step(), {width, height}, r, r);
  if (status < 0) return call.finish(status);
  const IppiSize window{2 * r + 1, 2 * r + 1};
  return call.finish(median ? ippiFilterMedian_8u_C4R(padded.at(r, r), padded.step(), out.bits(),
                                                      out.pitch(), out.size(), window, {r, r})
                            : ippiFilterBox_8u_C4R(padded.at(r, r), padded.step(), out.bits(),
                                                   out.pitch(), out.size(), window, {r, r}));
}

enum class Iterated { kGauss, kSharpen, kHorizontal, kVertical, kCross };

// n passes in place on the W x H region of one scratch image bordered once.
int iterated_filter(const ReportSite& site, void* dst, void* src, int n, Iterated kind) {
  const BitmapView in(src), out(dst);
  if (!in.is_bgra32() || !out.is_bgra32() || n < 0) return 0;
  // The result is copied over the source's size: a smaller destination cannot take it.
  if (out.width() < in.width() || out.height() < in.height()) return 0;

  CallScope call(site);
  // The Gaussian and the sharpen give the in-place result out of place, so their last pass can
  // write the destination directly; a single pass then reads the source's border where it lies.
  const bool direct_last_pass = kind == Iterated::kGauss || kind == Iterated::kSharpen;
  if (direct_last_pass && n == 1 && out.bits() != in.bits())
    return call.finish(work_status(
        rows3_replicated(kind == Iterated::kGauss ? Rows3Filter::kGauss : Rows3Filter::kSharpen,
                         in.bits(), in.pitch(), in.size(), out.bits(), out.pitch())));
  const int left = kind == Iterated::kVertical ? 0 : 1;
  const int top = kind == Iterated::kHorizontal ? 0 : 1;
  const int width = in.width() + 2 * left, height = in.height() + 2 * top;
  const AlignedImage padded = call.scratch_c4(width, height);
  if (!padded) return call.finish(ippStsErr);
  IppStatus status = ippiCopyReplicateBorder_8u_C4R(in.bits(), in.pitch(), in.size(), padded.data(),
                                                    padded.step(), {width, height}, top, left);
  if (status < 0) return call.finish(status);
  if (kind == Iterated::kCross) ImageFill(dst, 0xFF000000u);
  uint8_t* region = padded.at(left, top);
  const int step = padded.step();
  const int in_place_passes = direct_last_pass && n > 0 ? n - 1 : n;
  for (int pass = 0; pass < in_place_passes; ++pass) {
    switch (kind) {
      case Iterated::kGauss:
        status = ippiFilterGauss_8u_C4R(region, step, region, step, in.size(), ippMskSize3x3);
        break;
      case Iterated::kSharpen:
        status = ippiFilterSharpen_8u_C4R(region, step, region, step, in.size());
        break;
      case Iterated::kHorizontal:
        status = ippiFilterMedianHoriz_8u_C4R(region, step, region, step, in.size(), ippMskSize3x1);
        break;
      case Iterated::kVertical:
        status = ippiFilterMedianVert_8u_C4R(region, step, region, step, in.size(), ippMskSize1x3);
        break;
      case Iterated::kCross:
        status =
            ippiFilterMedianCross_8u_AC4R(region, step, region, step, in.size(), ippMskSize3x3);
        break;
    }
    if (status < 0) return call.finish(status);
  }
  if (direct_last_pass && n > 0)
    return call.finish(
        kind == Iterated::kGauss
            ? ippiFilterGauss_8u_C4R(region, step, out.bits(), out.pitch(), in.size(),
                                     ippMskSize3x3)
            : ippiFilterSharpen_8u_C4R(region, step, out.bits(), out.pitch(), in.size()));
  return call.finish(ippiCopy_8u_C4R(region, step, out.bits(), out.pitch(), in.size()));
}

// BlurImage and BlurImageEx: the destination re-made at (W + 2r) x (H + 2r), then the box filter
// of the source set in zeros: BlurImage first surrounds the source with r repeated edge pixels
// (the canvas is the whole destination), BlurImageEx does not (the canvas is the source). The
// bordered and zero-padded images are read where they lie rather than copied.
int blur(const ReportSite& site, void* dst, void* src, int r, bool replicate_first) {
  const BitmapView in(src);
  // Re-making the destination would free the source's pixels if both were one object.
  if (!in.is_bgra32() || dst == nullptr || dst == src) return 0;

  CallScope call(site);
  // A size past the int range becomes -1, which leaves the destination without pixels.
  const BitmapView out = allocate_bgra32(dst, grown(in.width(), r), grown(in.height(), r));
  if (!out.has_pixels()) return call.finish(ippStsErr);
  // A negative radius is what the border copies refuse as a size error.
  if (r < 0) return call.finish(ippStsSizeErr);
  if (!scratch_possible(in.width() + 4 * int64_t{r}, in.height() + 4 * int64_t{r}))
    return call.finish(ippStsErr);
  const IppiSize canvas = replicate_first ? out.size() : in.size();
  const IppiPoint origin = replicate_first ? IppiPoint{r, r} : IppiPoint{0, 0};
  return call.finish(work_status(box_filter_canvas(in.bits(), in.pitch(), in.size(), canvas, origin,
                                                   true, out.bits(), out.pitch(), out.size(), r)));
}

}  // namespace

int FilterBox(void* dst, void* src, int r) noexcept {
  return window_filter(kReportFilterBox, dst, src, r, false);
}
int FilterMedian(void* dst, void* src, int r) noexcept {
  if (r < 0) return 0;
  return window_filter(kReportFilterMedian, dst, src, r, true);
}
int FilterGauss(void* dst, void* src, int n) noexcept {
  return iterated_filter(kReportFilterGauss, dst, src, n, Iterated::kGauss);
}
int FilterMediaHorz(void* dst, void* src, int n) noexcept {
  return iterated_filter(kReportFilterMediaHorz, dst, src, n, Iterated::kHorizontal);
}
int FilterMediaVert(void* dst, void* src, int n) noexcept {
  return iterated_filter(kReportFilterMediaVert, dst, src, n, Iterated::kVertical);
}
int FilterMediaCross(void* dst, void* src, int n) noexcept {
  return iterated_filter(kReportFilterMediaCross, dst, src, n, Iterated::kCross);
}

}  // namespace qor

extern "C" QOR_EXPORT int BlurImage(void* dst, void* src, int r) noexcept {
  return qor::blur(qor::kReportBlurImage, dst, src, r, true);
}

extern "C" QOR_EXPORT int BlurImageEx(void* dst, void* src, int r) noexcept {
  return qor::blur(qor::kReportBlurImageEx, dst, src, r, false);
}

extern "C" QOR_EXPORT int SmoothImage(void* dst, void* src, int mode, int n) noexcept {
  const qor::BitmapView in(src), out(dst);
  if (!in.is_bgra32() || !out.is_bgra32() || n < 0) return 0;
  switch (mode) {
    case 0:
      return qor::FilterBox(dst, src, n);
    case 2:
      return qor::FilterMediaHorz(dst, src, n);
    case 3:
      return qor::FilterMediaVert(dst, src, n);
    case 4:
      return qor::FilterMediaCross(dst, src, n);
    case 5:
      return qor::FilterGauss(dst, src, n);
    default:  // 1, and every other value
      return qor::FilterMedian(dst, src, n);
  }
}

extern "C" QOR_EXPORT int FilterSharpen(void* dst, void* src, int n) noexcept {
  return qor::iterated_filter(qor::kReportFilterSharpen, dst, src, n, qor::Iterated::kSharpen);
}
