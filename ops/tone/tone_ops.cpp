// Tone exports: the fixed gamma curve, histogram equalisation and histogram stretch, each a
// 256-entry table applied to bytes 0, 1, 2 with alpha copied from the source.
#include "ops/tone/tone_ops.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/bitmap_view.h"
#include "frame/call_scope.h"
#include "frame/export.h"
#include "primitives/border/border.h"
#include "primitives/tone/tone.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qor {
namespace {

// float to int32 as the processor's truncating conversion does it: out-of-range values and NaN
// become INT32_MIN (whose low byte is 0) instead of undefined behaviour.
int32_t truncate_to_int(float value) {
  if (!(value > -2147483904.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Counts bytes 0, 1, 2 of the consecutive pixel walk into 256 bins.
void count_histogram(const BitmapView& in, uint64_t bins[256]) {
  for (int i = 0; i < 256; ++i)
    bins[i] = 0;
  if (in.width() > 0 && in.height() > 0)
    count_colour_8u_ac4(in.bits(), packed_step(in), in.size(), bins);
}

void remap_walk(const BitmapView& out, const BitmapView& in, const uint8_t table[256]) {
  if (in.width() < 1 || in.height() < 1) return;
  remap_colour_8u_ac4(in.bits(), packed_step(in), out.bits(), packed_step(in), in.size(), table,
                      AlphaSource::kCopySource);
}

}  // namespace
}  // namespace qor

using qor::BitmapView;

extern "C" QOR_EXPORT int GammaCorrect(void* dst, void* src) noexcept {
  const BitmapView in(src), out(dst);
  if (!qor::checked_pair(out, in)) return 0;
  qor::CallScope call(qor::kReportGammaCorrect);
  // The copy of all four bytes and the gamma pass over bytes 0..2 leave the destination with
  // the table's colour and the source's alpha: one pass gives the same bytes, when neither
  // primitive would refuse the region.
  if (in.width() >= 1 && in.height() >= 1 && in.pitch() >= 1 && out.pitch() >= 1) {
    qor::remap_colour_8u_ac4(in.bits(), in.pitch(), out.bits(), out.pitch(), in.size(),
                             qor::kGammaTable, qor::AlphaSource::kCopySource);
    return call.finish(ippStsNoErr);
  }
  const IppStatus copied =
      ippiCopy_8u_C4R(in.bits(), in.pitch(), out.bits(), out.pitch(), in.size());
  if (copied < 0) return call.finish(copied);
  return call.finish(
      ippiGammaFwd_8u_AC4R(in.bits(), in.pitch(), out.bits(), out.pitch(), in.size()));
}

extern "C" QOR_EXPORT int HistEqualization(void* dst, void* src) noexcept {
  const BitmapView in(src), out(dst);
  if (!qor::checked_pair(out, in)) return 0;
  uint64_t bins[256];
  qor::count_histogram(in, bins);
  // 1 / (H x W x 3) in single precision, the product in 32-bit integer arithmetic (wrapping as
  // two's complement); then the cumulative distribution in single precision, bin after bin.
  const auto samples = static_cast<int32_t>(static_cast<uint32_t>(in.height()) *
                                            static_cast<uint32_t>(in.width()) * 3u);
  const float inverse = 1.0f / static_cast<float>(samples);
  uint8_t table[256];
  float cumulative = 0.0f;
  for (int i = 0; i < 256; ++i) {
    const float share = static_cast<float>(static_cast<uint32_t>(bins[i])) * inverse;
    cumulative = i == 0 ? share : cumulative + share;
    table[i] = static_cast<uint8_t>(qor::truncate_to_int(cumulative * 255.0f + 0.5f) & 0xFF);
  }
  qor::remap_walk(out, in, table);
  return 1;
}

extern "C" QOR_EXPORT int HistogramStretch(void* dst, void* src) noexcept {
  const BitmapView in(src), out(dst);
  if (!qor::checked_pair(out, in)) return 0;
  uint64_t counts[256];
  qor::count_histogram(in, counts);
  double bins[256];
  for (int i = 0; i < 256; ++i)
    bins[i] = static_cast<double>(counts[i]);
  // The peak leaves bin 255 out; the cut points are the outermost bins above 0.5 % of it.
  double peak = 0.0;
  for (int i = 0; i < 255; ++i)
    peak = bins[i] > peak ? bins[i] : peak;
  const double threshold = peak * 0.005;
  int low = 255;
  for (int i = 0; i < 255; ++i)
    if (bins[i] > threshold) {
      low = i;
      break;
    }
  int high = 0;
  for (int i = 255; i >= 1; --i)
    if (bins[i] > threshold) {
      high = i;
      break;
    }
  if ((low == 0 && high == 255) || low >= high) {
    // Nothing to stretch: the source's pixel data as its header counts it, but never more than
    // either bitmap holds.
    uint32_t image_bytes = 0;
    std::memcpy(&image_bytes, static_cast<const uint8_t*>(ImageGetHeader(src)) + 20, 4);
    const uint64_t source_bytes = static_cast<uint64_t>(in.pitch()) * in.height();
    const uint64_t destination_bytes = static_cast<uint64_t>(out.pitch()) * out.height();
    uint64_t bytes = image_bytes;
    if (bytes > source_bytes) bytes = source_bytes;
    if (bytes > destination_bytes) bytes = destination_bytes;
    if (out.bits() != in.bits()) std::memmove(out.bits(), in.bits(), bytes);
    return 1;
  }
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) {
    const int value = (255 * (i - low)) / (high - low);  // truncates toward zero
    table[i] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
  }
  qor::remap_walk(out, in, table);
  return 1;
}
