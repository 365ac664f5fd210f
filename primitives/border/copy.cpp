// Region copy: width x 4 bytes of every row, or one block when both steps equal the row.
#include <cstring>

#include "primitives/border/border.h"
#include "primitives/border/border_variants.h"
#include "primitives/core/pool.h"

namespace qor::ref {

// Each row moves width * 4 bytes, and each image advances by its own step, so padding past the row
// is never touched. For example, width 3 with steps 16 and 20 copies 12 bytes from offsets 0, 16
// and 32 to offsets 0, 20 and 40.
void copy_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize size) {
  const std::size_t row_bytes = static_cast<std::size_t>(size.width) * 4;
  for (int y = 0; y < size.height; ++y)
    std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * dst_step,
                src + static_cast<std::ptrdiff_t>(y) * src_step, row_bytes);
}

// Writes the value's four bytes in memory order at each pixel; memcpy needs no alignment. A count
// of zero writes nothing.
void fill_8u_c4(uint8_t* dst, int count, uint32_t value) {
  for (int i = 0; i < count; ++i)
    std::memcpy(dst + 4 * i, &value, 4);
}

}  // namespace qor::ref

extern "C" IppStatus ippiCopy_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                     IppiSize size) {
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (size.width < 1 || size.height < 1) return ippStsSizeErr;
  const qor::BorderKernels& kernels = qor::family_kernels(qor::kBorderKernels);
  // Each band gets the caller's steps unchanged, and in and out point at the band's first rows.
  // The 4 * width row figure is formed in 64 bits.
  qor::for_region_bands(src, src_step, dst, dst_step, size, 4 * int64_t{size.width},
                        [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                          kernels.copy(in, src_step, out, dst_step, band);
                        });
  return ippStsNoErr;
}
