// Resize exports: stretch (ippResizeEx), letter-box (ResizeLetterBox) and scale to a new image
// (ippResizeScale), all with the antialiased linear resampler and a work buffer from the
// platform's memory pool that is given back on every path.
#include "ops/geometry/resize_ops.h"

#include <cstdio>

#include "frame/bitmap_view.h"
#include "frame/call_scope.h"
#include "frame/export.h"
#include "frame/report.h"
#include "primitives/resize/resize.h"
#include "qorimaging/QORMemoryPool.h"

namespace qor {
namespace {

// Work buffers above 100 MiB are reported (they still run).
constexpr int kLargeWorkBuffer = 104857600;

// One work buffer of the memory pool, given back when the call ends.
class PoolBuffer {
 public:
  explicit PoolBuffer(int size) : block_(static_cast<uint8_t*>(QORMalloc(size))) {}
  PoolBuffer(const PoolBuffer&) = delete;
  PoolBuffer& operator=(const PoolBuffer&) = delete;
  ~PoolBuffer() { QORFree(block_); }
  // Null when the pool had no block; the resampler then fails with ippStsNullPtrErr.
  uint8_t* get() const { return block_; }

 private:
  uint8_t* block_;
};

IppStatus resample(const BitmapView& in, const BitmapView& out, IppiRect dst_roi, double x_factor,
                   double y_factor, double x_shift, double y_shift, uint8_t* buffer) {
  return ippiResizeScaleShift_8u_C4R(in.bits(), in.size(), in.pitch(), in.rect(), out.bits(),
                                     out.pitch(), dst_roi, x_factor, y_factor, x_shift, y_shift,
                                     kAntialiasedLinear, buffer);
}

}  // namespace

void report_large_work_buffer(int size, IppiSize src, IppiSize dst) {
  if (size <= kLargeWorkBuffer) return;
  char message[128];
  std::snprintf(message, sizeof message, "QOR:Maybe invalid nWorkBufSize : %d ", size);
  report_message(at_line(kReportIppResizeEx, 333), message);
  std::snprintf(message, sizeof message,
                "QOR:srcWidth:%d, srcHeight:%d, dstWidth:%d, dstHeight:%d \n", src.width,
                src.height, dst.width, dst.height);
  report_message(at_line(kReportIppResizeEx, 334), message);
}

int resize_ex(void* src, void* dst) noexcept {
  const BitmapView in(src);
  const BitmapView out(dst);
  CallScope call(kReportIppResizeEx);
  if (src == nullptr || in.bit_count() != 32 || dst == nullptr || out.bit_count() != 32 ||
      out.width() == 0 || out.height() == 0)
    return call.fail_with("input EINVAL");

  int size = 0;
  const IppStatus query =
      ippiResizeGetBufferSize(in.rect(), out.rect(), 4, kAntialiasedLinear, &size);
  char message[128];
  if (query != ippStsNoErr || size <= 0) {
    std::snprintf(message, sizeof message, "ippStsNoErr:%d", query);
    return call.fail_with_at(327, message);
  }
  report_large_work_buffer(size, in.size(), out.size());  // the call carries on
  const PoolBuffer buffer(size);
  const double x_factor = static_cast<double>(out.width()) / in.width();
  const double y_factor = static_cast<double>(out.height()) / in.height();
  // A warning counts as failure here, and a failed resample is not reported.
  return resample(in, out, out.rect(), x_factor, y_factor, 0, 0, buffer.get()) == ippStsNoErr;
}

int resize_letter_box(void* src, void* dst) noexcept {
  const BitmapView in(src);
  const BitmapView out(dst);
  if (!in.is_bgra32() || !out.is_bgra32()) return 0;
  CallScope call(kReportResizeLetterBox);

  const int sw = in.width(), sh = in.height(), dw = out.width(), dh = out.height();
  const double x_fit = static_cast<double>(dw) / sw;
  const double y_fit = static_cast<double>(dh) / sh;
  const double factor = x_fit <= y_fit ? x_fit : y_fit;
  // Both products lie within the destination's size, so the conversions cannot overflow.
  const int nw = static_cast<int>(sw * factor);
  const int nh = static_cast<int>(sh * factor);
  const int x_offset = (dw - nw) / 2;  // an odd remainder leaves the extra column on the right
  const int y_offset = (dh - nh) / 2;
  const IppiRect placed{x_offset, y_offset, nw, nh};

  int size = 0;
  const IppStatus query = ippiResizeGetBufferSize(in.rect(), placed, 4, kAntialiasedLinear, &size);
  if (query < 0) return call.finish(query);
  const PoolBuffer buffer(size);
  return call.finish_at(
      283, resample(in, out, placed, factor, factor, x_offset, y_offset, buffer.get()));
}

}  // namespace qor

extern "C" QOR_EXPORT int ippResize(void* src, void* dst, int mode) noexcept {
  switch (mode) {
    case 0:
      return qor::resize_ex(src, dst);
    case 1:
      return qor::resize_letter_box(src, dst);
    default:
      return 0;
  }
}

extern "C" QOR_EXPORT void* ippResizeScale(void* src, double x_factor, double y_factor) noexcept {
  const qor::BitmapView in(src);
  if (src == nullptr || in.bit_count() != 32 || !(x_factor > 0) || !(y_factor > 0)) return nullptr;
  IppiRect scaled{};
  if (ippiResizeGetDstRect(in.rect(), &scaled, x_factor, y_factor, 0, 0, ippInterpLinear) !=
      ippStsNoErr)
    return nullptr;
  qor::TempObject object;
  if (!object) return nullptr;
  const qor::BitmapView out = qor::allocate_bgra32(object.get(), scaled.width, scaled.height);
  int size = 0;
  if (ippiResizeGetBufferSize(in.rect(), scaled, 4, qor::kAntialiasedLinear, &size) !=
          ippStsNoErr ||
      size <= 0)
    return nullptr;
  const qor::PoolBuffer buffer(size);
  // A failed resample (no pixels for the new image, no work buffer) gives null, not a blank image.
  if (qor::resample(in, out, scaled, x_factor, y_factor, 0, 0, buffer.get()) < 0) return nullptr;
  return object.release();
}
