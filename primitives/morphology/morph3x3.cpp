// 3 x 3 dilation (maximum) and erosion (minimum) per channel: column extremes of three rows,
// then the extreme of three neighbouring columns. AC4 forms leave the destination alpha alone.
#include <algorithm>
#include <cstring>

#include "primitives/core/memory.h"
#include "primitives/core/pool.h"
#include "primitives/morphology/morphology.h"
#include "primitives/morphology/morphology_variants.h"

namespace qor {
namespace {

template <bool kMax, int kChannels>
void morph_row(const uint8_t* above, const uint8_t* centre, const uint8_t* below, uint8_t* out,
               int width) {
  const auto pick = [](uint8_t a, uint8_t b) { return kMax ? std::max(a, b) : std::min(a, b); };
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < kChannels; ++c) {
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
void subtract_sat_8u(const uint8_t* a, const uint8_t* b, uint8_t* out, int count) {
  for (int i = 0; i < count; ++i)
    out[i] = static_cast<uint8_t>(a[i] > b[i] ? a[i] - b[i] : 0);
}
}  // namespace ref

IppStatus morph3x3(Morph3RowKernel* kernel, const uint8_t* src, int src_step, uint8_t* dst,
                   int dst_step, IppiSize roi) {
  const auto row = [](const uint8_t* base, int step, int y) {
    return base + static_cast<std::ptrdiff_t>(y) * step;
  };
  if (src != dst) {
    return for_region_bands(src, src_step, dst, dst_step, roi, 6 * int64_t{roi.width},
                            [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                              for (int y = 0; y < band.height; ++y)
                                kernel(row(in, src_step, y - 1), row(in, src_step, y),
                                       row(in, src_step, y + 1),
                                       out + static_cast<std::ptrdiff_t>(y) * dst_step, band.width);
                            });
  }
  // In place with bands: each band reads the original rows beside it from a snapshot.
  if (band_count(roi.height, 6 * int64_t{roi.width}) > 1) {
    const Snapshot copy(src, src_step, roi, 1, 1);
    if (copy) return morph3x3(kernel, copy.origin(), copy.step(), dst, dst_step, roi);
  }
  // In place: before row y is written, rows y - 1 and y are kept as copies (margins included);
  // row y + 1 is still untouched in the image.
  const std::ptrdiff_t row_bytes = (static_cast<std::ptrdiff_t>(roi.width) + 2) * 4;
  if (row_bytes > INT32_MAX / 2) return ippStsMemAllocErr;
  void* ring = ippMallocAligned(static_cast<int>(2 * row_bytes));
  if (ring == nullptr) return ippStsMemAllocErr;
  uint8_t* copies[2] = {static_cast<uint8_t*>(ring), static_cast<uint8_t*>(ring) + row_bytes};
  std::memcpy(copies[1], row(src, src_step, -1) - 4, row_bytes);
  for (int y = 0; y < roi.height; ++y) {
    uint8_t* centre = copies[y & 1];
    std::memcpy(centre, row(src, src_step, y) - 4, row_bytes);
    kernel(copies[(y + 1) & 1] + 4, centre + 4, row(src, src_step, y + 1),
           dst + static_cast<std::ptrdiff_t>(y) * dst_step, roi.width);
  }
  ippFreeAligned(ring);
  return ippStsNoErr;
}

namespace {
IppStatus run_3x3(const VariantTable<Morph3RowKernel>& table, const uint8_t* src, int src_step,
                  uint8_t* dst, int dst_step, IppiSize roi) {
  const bool in_place = src == dst && src_step == dst_step;
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (src_step < 1 || dst_step < 1) return ippStsStepErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  const int64_t row_bytes = static_cast<int64_t>(roi.width) * 4;
  if (src_step < row_bytes + 8 || (!in_place && dst_step < row_bytes)) return ippStsStrideErr;
  return morph3x3(table[variant_index()], src, src_step, dst, dst_step, roi);
}
}  // namespace

}  // namespace qor

extern "C" IppStatus ippiDilate3x3_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst,
                                          int dst_step, IppiSize roi) {
  return qor::run_3x3(qor::kDilate3x3C4Variants, src, src_step, dst, dst_step, roi);
}
extern "C" IppStatus ippiErode3x3_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst,
                                         int dst_step, IppiSize roi) {
  return qor::run_3x3(qor::kErode3x3C4Variants, src, src_step, dst, dst_step, roi);
}
extern "C" IppStatus ippiDilate3x3_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst,
                                           int dst_step, IppiSize roi) {
  return qor::run_3x3(qor::kDilate3x3AC4Variants, src, src_step, dst, dst_step, roi);
}
extern "C" IppStatus ippiErode3x3_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst,
                                          int dst_step, IppiSize roi) {
  return qor::run_3x3(qor::kErode3x3AC4Variants, src, src_step, dst, dst_step, roi);
}
extern "C" IppStatus ippiDilate3x3_8u_C4IR(uint8_t* image, int step, IppiSize roi) {
  return qor::run_3x3(qor::kDilate3x3C4Variants, image, step, image, step, roi);
}
