// Shared by the tone and white-balance exports: the object checks, the consecutive pixel walk,
// and the internal grey-world white balance.
#pragma once

#include "frame/bitmap_view.h"
#include "primitives/core/ipp_types.h"

namespace qor {

// Both objects present with pixels at 32 bits, and a destination at least the source's width
// and height: a smaller one is refused rather than written past.
inline bool checked_pair(const BitmapView& out, const BitmapView& in) {
  return in.is_bgra32() && out.is_bgra32() && out.width() >= in.width() &&
         out.height() >= in.height();
}

// The source's W x H pixels taken consecutively from the pixel pointer, as rows of W x 4 bytes
// (the histogram and white-balance walk, applied to both images alike).
inline int packed_step(const BitmapView& in) {
  return in.width() * 4;
}

// Grey-world white balance: shifts each colour channel by a whole number so that the source's
// channel means become grey of their luma. 1, or 0 after a failure report (line 1736) when the
// mean fails; 0 without a report when the checks fail.
int WhiteBalanceEx(void* dst, void* src) noexcept;

}  // namespace qor
