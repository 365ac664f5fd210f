// 3 x 3 dilation (maximum) and erosion (minimum) per channel: column extremes of three rows,
// then the extreme of three neighbouring columns. AC4 forms leave the destination alpha alone.
#include <algorithm>

#include "primitives/morphology/morphology.h"
#include "primitives/morphology/morphology_variants.h"

namespace qor {
namespace {

// Each output byte starts from the centre value and folds in the three columns (one pixel left,
// same pixel, one pixel right) of all three rows, so every row pointer needs one readable pixel
// before and after the span. With kChannels 3 the byte at offset 3 of each pixel is never written,
// so out keeps its own alpha.
template <bool kMax, int kChannels>
void morph_row(const uint8_t* above, const uint8_t* centre, const uint8_t* below, uint8_t* out,
               int width) {
  const auto pick = [](uint8_t a, uint8_t b) { return kMax ? std::max(a, b) : std::min(a, b); };
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < kChannels; ++c) {
      // Byte of channel c of pixel x in four-byte pixels: x = 2, c = 1 gives i = 9, whose left and
      // right neighbours are bytes 5 and 13.
      const int i = 4 * x + c;
      uint8_t value = centre[i];
      for (const uint8_t* row : {above, centre, below})
        value = pick(pick(value, row[i - 4]), pick(row[i], row[i + 4]));
      out[i] = value;
    }
}

}  // namespace

namespace ref {
void dilate3x3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                         uint8_t* out, int width) {
  morph_row<true, 4>(above, centre, below, out, width);
}
void erode3x3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                        uint8_t* out, int width) {
  morph_row<false, 4>(above, centre, below, out, width);
}
void dilate3x3_row_8u_ac4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                          uint8_t* out, int width) {
  morph_row<true, 3>(above, centre, below, out, width);
}
void erode3x3_row_8u_ac4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                         uint8_t* out, int width) {
  morph_row<false, 3>(above, centre, below, out, width);
}
// The dilation less the erosion of the same window, every channel: never negative.
void gradient3x3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                           uint8_t* out, int width) {
  // Runs over all 4 * width bytes, alpha included, so the C4 gradient also writes the alpha
  // channel.
  for (int i = 0; i < 4 * width; ++i) {
    uint8_t high = centre[i], low = centre[i];
    for (const uint8_t* row : {above, centre, below})
      for (const uint8_t value : {row[i - 4], row[i], row[i + 4]}) {
        high = std::max(high, value);
        low = std::min(low, value);
      }
    out[i] = static_cast<uint8_t>(high - low);
  }
}
}  // namespace ref

namespace {
// The named row kernel of the current level.
IppStatus run_3x3(Rows3Kernel* MorphKernels::*kernel, const uint8_t* src, int src_step,
                  uint8_t* dst, int dst_step, IppiSize roi) {
  // Only compares the pointers and steps; it is taken before the null check and is used only to
  // skip the destination step test.
  const bool in_place = src == dst && src_step == dst_step;
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (src_step < 1 || dst_step < 1) return ippStsStepErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  const int64_t row_bytes = static_cast<int64_t>(roi.width) * 4;
  // The source step must hold the row plus 8 more bytes. For example, a width of 10 gives
  // row_bytes 40 and needs src_step of at least 48. In place, dst_step equals src_step, which
  // already passed.
  if (src_step < row_bytes + 8 || (!in_place && dst_step < row_bytes)) return ippStsStrideErr;
  // The member pointer selects which entry of the current level's kernel table run_rows3 calls for
  // each row.
  return run_rows3(family_kernels(kMorphKernels).*kernel, src, src_step, dst, dst_step, roi);
}
}  // namespace

}  // namespace qor

extern "C" IppStatus ippiDilate3x3_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst,
                                          int dst_step, IppiSize roi) {
  return qor::run_3x3(&qor::MorphKernels::dilate_c4, src, src_step, dst, dst_step, roi);
}
extern "C" IppStatus ippiErode3x3_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst,
                                         int dst_step, IppiSize roi) {
  return qor::run_3x3(&qor::MorphKernels::erode_c4, src, src_step, dst, dst_step, roi);
}
// The AC4 members use the three-channel rule, so each pixel's destination alpha byte is left as it
// was.
extern "C" IppStatus ippiDilate3x3_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst,
                                           int dst_step, IppiSize roi) {
  return qor::run_3x3(&qor::MorphKernels::dilate_ac4, src, src_step, dst, dst_step, roi);
}
extern "C" IppStatus ippiErode3x3_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst,
                                          int dst_step, IppiSize roi) {
  return qor::run_3x3(&qor::MorphKernels::erode_ac4, src, src_step, dst, dst_step, roi);
}
// The same pointer and step make in_place true, so only the source step test applies.
extern "C" IppStatus ippiDilate3x3_8u_C4IR(uint8_t* image, int step, IppiSize roi) {
  return qor::run_3x3(&qor::MorphKernels::dilate_c4, image, step, image, step, roi);
}
