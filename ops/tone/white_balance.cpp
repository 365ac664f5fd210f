// White balance by a reference colour, by the channel means (grey world) and by near-white
// detection. All three shift each colour channel by a whole number, saturated, never scaled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frame/bitmap_view.h"
#include "frame/call_scope.h"
#include "frame/export.h"
#include "ops/tone/tone_ops.h"
#include "primitives/border/border.h"
#include "primitives/core/pool.h"
#include "primitives/tone/tone.h"

namespace qor {
namespace {

void apply_offsets(const BitmapView& out, const BitmapView& in, const int offset[3]) {
  if (in.width() < 1 || in.height() < 1) return;
  add_offsets_8u_ac4(in.bits(), packed_step(in), out.bits(), packed_step(in), in.size(), offset);
}

// 32-bit signed arithmetic that wraps as two's complement instead of overflowing.
int32_t wrap(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace

int WhiteBalanceEx(void* dst, void* src) noexcept {
  const BitmapView in(src), out(dst);
  if (!checked_pair(out, in)) return 0;
  CallScope call(kReportWhiteBalanceEx);
  double mean[3];
  const IppStatus status = ippiMean_8u_AC4R(in.bits(), in.pitch(), in.size(), mean);
  if (status < 0) return call.finish(status);
  // Grey of the means, weights 0.11, 0.59, 0.30 on bytes 0, 1, 2, summed in this order.
  const double grey = ((mean[1] * 59 + mean[0] * 11) + mean[2] * 30) / 100;
  int offset[3];
  for (int c = 0; c < 3; ++c)
    offset[c] = static_cast<int>(grey - mean[c]);  // toward zero
  apply_offsets(out, in, offset);
  return call.finish(ippStsNoErr);
}

}  // namespace qor

using qor::BitmapView;

extern "C" QOR_EXPORT int WhiteBalance(void* dst, void* src, const int* reference) noexcept {
  const BitmapView in(src), out(dst);
  if (!qor::checked_pair(out, in)) return 0;
  if (reference == nullptr) return 0;  // nothing to balance against
  // Grey of the reference: 0.11, 0.59, 0.30 on bytes 0, 1, 2, in 32-bit integer arithmetic.
  const int64_t r0 = reference[0], r1 = reference[1], r2 = reference[2];
  const int32_t grey =
      qor::wrap(qor::wrap(11 * r0) + int64_t{qor::wrap(30 * r2)} + qor::wrap(59 * r1)) / 100;
  const int offset[3] = {qor::wrap(grey - r0), qor::wrap(grey - r1), qor::wrap(grey - r2)};
  qor::apply_offsets(out, in, offset);
  return 1;
}

extern "C" QOR_EXPORT int AutoWhiteBalance(void* dst, void* src) noexcept {
  const BitmapView in(src), out(dst);
  if (!qor::checked_pair(out, in)) return 0;
  // Near-white pixels: bright (luma above 120), nearly neutral (|Cb|, |Cr| below 30) and with
  // luma - |Cr| - |Cb| above 180. Their mean chroma is the cast.
  qor::NearWhiteSums sums;
  if (in.width() > 0 && in.height() > 0)
    qor::near_white_sums_8u_ac4(in.bits(), qor::packed_step(in), in.size(), &sums);
  // Signed 32-bit quotients, taken before the absolute values.
  const auto near_white = static_cast<int32_t>(sums.count);
  if (near_white > 0) {
    const int64_t cast = std::llabs(static_cast<int32_t>(sums.cr) / near_white) +
                         std::llabs(static_cast<int32_t>(sums.cb) / near_white);
    if (cast >= 11) return qor::WhiteBalanceEx(dst, src);
  }
  // The source's bytes as they lie, W x H x 4 from the pixel pointer on: apart, in bands of rows.
  const int pitch = in.pitch();
  if (out.bits() == in.bits()) return 1;
  if (qor::rows_overlap(out.bits(), in.height(), pitch, in.bits(), in.height(), pitch)) {
    std::memmove(out.bits(), in.bits(), static_cast<std::size_t>(pitch) * in.height());
    return 1;
  }
  ippiCopy_8u_C4R(in.bits(), pitch, out.bits(), pitch, in.size());
  return 1;
}
