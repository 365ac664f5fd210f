// ImageAlphaComp and ImageAlphaCompEx: an overlay placed on a background at (x, y), counted from
// the background's top-left as displayed, clipped to their overlap and composed in place. Rows
// are stored bottom-up, so the overlay's memory row 0 falls on background row Hb - y - Ho.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "frame/bitmap_view.h"
#include "frame/call_scope.h"
#include "frame/export.h"
#include "primitives/compose/compose.h"

namespace qor {
namespace {

struct Overlap {
  uint8_t* background = nullptr;
  const uint8_t* overlay = nullptr;
  IppiSize size{0, 0};
};

// One axis of the clip: where each region starts and how long the overlap is. Offsets are in
// 64 bits so that extreme placements cannot overflow.
struct Span {
  int64_t background_start = 0;
  int64_t overlay_start = 0;
  int64_t length = 0;
};

Span clip_axis(int64_t background_length, int64_t overlay_length, int64_t offset) {
  Span span;
  if (offset < 0) {
    span.overlay_start = -offset;
    span.length = std::min(overlay_length + offset, background_length);
  } else {
    span.background_start = offset;
    span.length = std::min(background_length - offset, overlay_length);
  }
  span.length = std::max<int64_t>(span.length, 0);
  return span;
}

Overlap clip(const BitmapView& background, const BitmapView& overlay, int x, int y) {
  const Span columns = clip_axis(background.width(), overlay.width(), x);
  const int64_t v = int64_t{background.height()} - y - overlay.height();
  const Span rows = clip_axis(background.height(), overlay.height(), v);
  Overlap overlap;
  overlap.background = background.bits();
  overlap.overlay = overlay.bits();
  // An empty overlap keeps the first pixels: the primitive rejects its size before reading, and
  // no pointer is formed outside either image.
  if (columns.length == 0 || rows.length == 0) return overlap;
  overlap.background = background.at(static_cast<int>(columns.background_start),
                                     static_cast<int>(rows.background_start));
  overlap.overlay =
      overlay.at(static_cast<int>(columns.overlay_start), static_cast<int>(rows.overlay_start));
  overlap.size = {static_cast<int>(columns.length), static_cast<int>(rows.length)};
  return overlap;
}

bool in_or_out(int op) {
  return op == ippAlphaIn || op == ippAlphaOut || op == ippAlphaInPremul || op == ippAlphaOutPremul;
}

int compose(const ReportSite& site, void* background_object, void* overlay_object, int x, int y,
            int op) {
  const BitmapView background(background_object);
  const BitmapView overlay(overlay_object);
  if (!background.has_pixels() || !overlay.has_pixels()) return 0;
  if (background.bit_count() != 32 || overlay.bit_count() != 32) return 0;

  CallScope call(site);
  const Overlap overlap = clip(background, overlay, x, y);
  const uint8_t* src_a = overlap.overlay;
  int src_a_step = overlay.pitch();
  const uint8_t* src_b = overlap.background;
  int src_b_step = background.pitch();
  // In and out keep the background inside or outside the overlay's coverage: the background is
  // the source on top, each region keeping its own offsets and pitch.
  if (in_or_out(op)) {
    std::swap(src_a, src_b);
    std::swap(src_a_step, src_b_step);
  }
  return call.finish(ippiAlphaComp_8u_C4R(src_a, src_a_step, src_b, src_b_step, overlap.background,
                                          background.pitch(), overlap.size, op));
}

}  // namespace
}  // namespace qor

extern "C" QOR_EXPORT int ImageAlphaComp(void* background, void* overlay, int x, int y) noexcept {
  return qor::compose(qor::kReportImageAlphaComp, background, overlay, x, y, ippAlphaOver);
}

extern "C" QOR_EXPORT int ImageAlphaCompEx(void* background, void* overlay, int x, int y,
                                           int op) noexcept {
  return qor::compose(qor::kReportImageAlphaCompEx, background, overlay, x, y, op);
}
