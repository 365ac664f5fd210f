// The internal smoothing operations SmoothImage selects among. Each follows the export frame:
// 1 on success, 0 on failure, one failure report per failed primitive, none for failed checks.
#pragma once

namespace qor {

// Box / square median of radius r over a replicated border; the destination keeps its size.
int FilterBox(void* dst, void* src, int r) noexcept;
int FilterMedian(void* dst, void* src, int r) noexcept;
// n passes of the 3 x 3 Gaussian / the 3-tap horizontal, vertical and 5-point cross medians,
// in place on one scratch image whose border is replicated once, before the first pass.
int FilterGauss(void* dst, void* src, int n) noexcept;
int FilterMediaHorz(void* dst, void* src, int n) noexcept;
int FilterMediaVert(void* dst, void* src, int n) noexcept;
int FilterMediaCross(void* dst, void* src, int n) noexcept;

}  // namespace qor
