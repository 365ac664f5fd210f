// Rows of the region in raster order. In place, the kernel for row y still needs the original
// rows y - 1 and y after row y - 1 has been written: both are kept in a two-row ring of copies
// (margins included); row y + 1 is read from the image, untouched until the next step. Out of
// place, bands of destination rows; in place with bands, each band reads the original rows beside
// it from a snapshot.
#include "primitives/core/rows3.h"

#include <cstddef>
#include <cstring>

#include "primitives/core/memory.h"
#include "primitives/core/pool.h"

namespace qor {

IppStatus run_rows3(Rows3Kernel* kernel, const uint8_t* src, int src_step, uint8_t* dst,
                    int dst_step, IppiSize roi) {
  const auto row = [](const uint8_t* base, int step, int y) {
    return base + static_cast<std::ptrdiff_t>(y) * step;
  };
  if (src != dst) {
    return for_region_bands(src, src_step, dst, dst_step, roi, 10 * int64_t{roi.width},
                            [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                              for (int y = 0; y < band.height; ++y)
                                kernel(row(in, src_step, y - 1), row(in, src_step, y),
                                       row(in, src_step, y + 1),
                                       out + static_cast<std::ptrdiff_t>(y) * dst_step, band.width);
                            });
  }
  if (band_count(roi.height, 10 * int64_t{roi.width}) > 1) {
    const Snapshot copy(src, src_step, roi, 1, 1);
    if (copy) return run_rows3(kernel, copy.origin(), copy.step(), dst, dst_step, roi);
  }
  const int64_t row_bytes = (static_cast<int64_t>(roi.width) + 2) * 4;
  if (row_bytes > INT32_MAX / 2) return ippStsMemAllocErr;
  uint8_t* ring = static_cast<uint8_t*>(ippMallocAligned(static_cast<int>(2 * row_bytes)));
  if (ring == nullptr) return ippStsMemAllocErr;
  uint8_t* copies[2] = {ring, ring + row_bytes};
  std::memcpy(copies[1], row(src, src_step, -1) - 4, row_bytes);  // "row y - 1" for y = 0
  for (int y = 0; y < roi.height; ++y) {
    uint8_t* centre = copies[y & 1];
    std::memcpy(centre, row(src, src_step, y) - 4, row_bytes);
    kernel(copies[(y + 1) & 1] + 4, centre + 4, row(src, src_step, y + 1),
           dst + static_cast<std::ptrdiff_t>(y) * dst_step, roi.width);
  }
  ippFreeAligned(ring);
  return ippStsNoErr;
}

}  // namespace qor
