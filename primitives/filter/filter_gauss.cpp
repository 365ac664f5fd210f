// Gaussian filters on four channels. 3 x 3: the outer product of (1 2 1) with itself, T / 16 to
// nearest with ties to even. 5 x 5: a kernel whose weights sum to 571, finished as
// (T x 29382 + 8403252) >> 24 (29382 / 2^24 is just under 1/571; the addend rounds).
#include <cstring>

#include "primitives/core/pool.h"
#include "primitives/filter/filter.h"
#include "primitives/filter/filter_variants.h"
#include "primitives/filter/replicated_rows.h"
#include "primitives/filter/work_buffer.h"

namespace qor {
namespace {

// clang-format off
constexpr int kGauss5Weights[5][5] = {
    { 2,  8, 13,  8,  2},
    { 8, 34, 56, 34,  8},
    {13, 56, 87, 56, 13},
    { 8, 34, 56, 34,  8},
    { 2,  8, 13,  8,  2},
};
// clang-format on

}  // namespace

namespace ref {
// Works on each channel byte separately, reading one pixel (four bytes) left and right of every
// row, so each of the three rows needs one pixel of readable margin on both sides.
void gauss3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                      uint8_t* out, int width) {
  const auto horizontal = [](const uint8_t* row, int i) {
    return row[i - 4] + 2 * row[i] + row[i + 4];
  };
  for (int i = 0; i < 4 * width; ++i) {
    const int total = horizontal(above, i) + 2 * horizontal(centre, i) + horizontal(below, i);
    // T / 16 to nearest with ties to even: T = 24 gives (24 + 1 + 7) >> 4 = 2, and T = 40 gives
    // (40 + 0 + 7) >> 4 = 2.
    out[i] = static_cast<uint8_t>((total + ((total >> 4) & 1) + 7) >> 4);
  }
}
}  // namespace ref

IppStatus filter_gauss5_rows(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                             IppiSize roi);
// 5 x 5: a ring of five original rows (two pixels of margin either side) serves in place too.
IppStatus filter_gauss5(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                        IppiSize roi) {
  // In place, bands run separately could read rows that another band has already written, so the
  // bands filter a copy of the region with two pixels and rows of margin; if the copy fails, the
  // single run below still handles the in-place case through its ring.
  if (src == dst && band_count(roi.height, 40 * int64_t{roi.width}) > 1) {
    const Snapshot copy(src, src_step, roi, 2, 2);
    if (copy) return filter_gauss5(copy.origin(), copy.step(), dst, dst_step, roi);
  }
  if (src != dst)
    return for_region_bands(src, src_step, dst, dst_step, roi, 40 * int64_t{roi.width},
                            [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                              return filter_gauss5_rows(in, src_step, out, dst_step, band);
                            });
  return filter_gauss5_rows(src, src_step, dst, dst_step, roi);
}

IppStatus filter_gauss5_rows(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                             IppiSize roi) {
  // Each ring row holds width + 4 pixels of four bytes: two margin pixels on each side, so a width
  // of 10 gives 56 bytes.
  const int64_t row_bytes = (static_cast<int64_t>(roi.width) + 4) * 4;
  WorkBuffer ring(5 * row_bytes);
  if (!ring) return ippStsMemAllocErr;
  const auto source_row = [&](int y) {
    // Minus eight bytes starts the copy two pixels left of the region, so byte offset 8 in a slot
    // is pixel 0.
    return src + static_cast<std::ptrdiff_t>(y) * src_step - 8;
  };
  // Adding 5 keeps the index non-negative for rows -2 and -1.
  const auto slot = [&](int y) { return ring.as() + ((y + 5) % 5) * row_bytes; };
  // Rows -2 to 1 are loaded up front. Each step then copies row y + 2 before writing row y, so in
  // place the source row is copied while it is still unwritten. Its slot held row y - 3, which no
  // window needs any more.
  for (int y = -2; y <= 1; ++y)
    std::memcpy(slot(y), source_row(y), row_bytes);
  for (int y = 0; y < roi.height; ++y) {
    std::memcpy(slot(y + 2), source_row(y + 2), row_bytes);
    uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * dst_step;
    for (int i = 0; i < 4 * roi.width; ++i) {
      uint32_t total = 0;
      for (int dy = 0; dy < 5; ++dy) {
        const uint8_t* in = slot(y + dy - 2) + 8 + i;
        // Offsets of -8 to +8 bytes reach two pixels either side, which lies inside the ring row's
        // margin.
        for (int dx = 0; dx < 5; ++dx)
          total += kGauss5Weights[dy][dx] * in[4 * (dx - 2)];
      }
      // total <= 255 x 571, so the product and addend stay below 2^32.
      out[i] = static_cast<uint8_t>((total * 29382u + 8403252u) >> 24);
    }
  }
  return ippStsNoErr;
}

IppStatus rows3_replicated(Rows3Filter filter, const uint8_t* src, int src_step, IppiSize size,
                           uint8_t* dst, int dst_step) {
  const FilterKernels& kernels = family_kernels(kFilterKernels);
  Rows3Kernel* kernel = filter == Rows3Filter::kGauss ? kernels.gauss3_row : kernels.sharpen_row;
  // Turns the array of three row pointers into the kernel's above, centre and below arguments.
  const auto row_kernel = [kernel](const uint8_t* const* rows, uint8_t* out, int width) {
    kernel(rows[0], rows[1], rows[2], out, width);
  };
  // Bands of destination rows; the source and destination share one size.
  return for_row_bands(size.height, 10 * int64_t{size.width}, [&](int first, int end) {
    filter_replicated(row_kernel, 1, src, src_step, size, dst, dst_step, size, first, end);
  });
}

}  // namespace qor

extern "C" IppStatus ippiFilterGauss_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst,
                                            int dst_step, IppiSize roi, int mask) {
  // The checks run in order (pointers, size, steps, mask), and the first failure is the status
  // returned.
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  if (src_step < 1 || dst_step < 1) return ippStsStepErr;
  if (mask == ippMskSize3x3)
    return qor::run_rows3(qor::family_kernels(qor::kFilterKernels).gauss3_row, src, src_step, dst,
                          dst_step, roi);
  if (mask == ippMskSize5x5) return qor::filter_gauss5(src, src_step, dst, dst_step, roi);
  // Any mask other than 3 x 3 or 5 x 5.
  return ippStsMaskSizeErr;
}
