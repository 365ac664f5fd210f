// The single-pass morphology operations the exports repeat. Both follow the export frame and
// report failed primitives (DilateImageOne line 1291, ErodeImageOne line 1550).
#pragma once

namespace qor {

// 3 x 3 dilation of the source's region inset by d on every side into the same region of the
// destination; nothing else of the destination is written.
int DilateImageOne(void* dst, void* src, int d) noexcept;
// 3 x 3 erosion of the region inset by one pixel; the destination's one-pixel frame is kept.
int ErodeImageOne(void* dst, void* src) noexcept;

}  // namespace qor
