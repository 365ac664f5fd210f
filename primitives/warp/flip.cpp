// Mirror of four-channel images about the horizontal axis (0), the vertical axis (1) or both
// (2); pixels move as whole 4-byte units. The same pointer and step for source and destination
// mirror in place by swapping pairs.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "primitives/core/pool.h"
#include "primitives/warp/warp.h"
#include "primitives/warp/warp_variants.h"

namespace qor::ref {

// Each source pixel is read once and written to slot width - 1 - x, so source and destination must
// be separate rows; mirroring in place goes through flip_row_in_place_8u_c4.
void flip_row_8u_c4(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x)
    std::memcpy(dst + 4 * (width - 1 - x), src + 4 * x, 4);
}

// Swaps pixels from both ends inward until the indices meet; for width 5 it swaps (0, 4) and (1,
// 3) and leaves pixel 2 where it is.
void flip_row_in_place_8u_c4(uint8_t* row, int width) {
  for (int left = 0, right = width - 1; left < right; ++left, --right) {
    uint8_t pixel[4];
    std::memcpy(pixel, row + 4 * left, 4);
    std::memcpy(row + 4 * left, row + 4 * right, 4);
    std::memcpy(row + 4 * right, pixel, 4);
  }
}

}  // namespace qor::ref

namespace {

// The multiplication is done in std::ptrdiff_t so that y times step cannot overflow int on tall
// images with wide steps.
uint8_t* row_at(uint8_t* image, int step, int y) {
  return image + static_cast<std::ptrdiff_t>(y) * step;
}

void swap_rows(uint8_t* a, uint8_t* b, std::size_t bytes) {
  std::swap_ranges(a, a + bytes, b);
}

void flip_in_place(const qor::WarpKernels& kernels, uint8_t* image, int step, IppiSize size,
                   int axis) {
  const std::size_t row_bytes = static_cast<std::size_t>(size.width) * 4;
  qor::FlipRowInPlaceKernel* reverse = kernels.flip_row_in_place;
  // Axis 1 reverses each row where it stands, so no row depends on another and any split into
  // bands is valid.
  if (axis == 1) {
    qor::for_row_bands(size.height, 4 * int64_t{size.width}, [&](int first, int end) {
      for (int y = first; y < end; ++y)
        reverse(row_at(image, step, y), size.width);
    });
    return;
  }
  // Bands of row pairs (top, bottom): each pair touches its two rows alone.
  qor::for_row_bands((size.height + 1) / 2, 8 * int64_t{size.width}, [&](int first, int end) {
    for (int top = first; top < end; ++top) {
      // For height 5 the tops 0, 1, 2 pair with bottoms 4, 3, 2; the middle row pairs with itself.
      const int bottom = size.height - 1 - top;
      uint8_t* a = row_at(image, step, top);
      uint8_t* b = row_at(image, step, bottom);
      // The middle row is reversed only once, because reversing it a second time would undo the
      // flip.
      if (axis == 2) {
        reverse(a, size.width);
        if (top != bottom) reverse(b, size.width);
      }
      if (top != bottom) swap_rows(a, b, row_bytes);
    }
  });
}

}  // namespace

extern "C" IppStatus ippiFlip_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                                     IppiSize size, int axis) {
  // The checks run in a fixed order: null pointers, size, axis, then the minimum size for each
  // axis. The first failure decides the status and nothing is written.
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (size.width < 1 || size.height < 1) return ippStsSizeErr;
  if (axis < 0 || axis > 2) return ippStsMirrorFlipErr;
  // Axis 0 swaps rows, so it needs at least 2 rows; axis 1 needs at least 2 columns; axis 2 needs
  // both.
  if ((axis != 1 && size.height < 2) || (axis != 0 && size.width < 2)) return ippStsSizeErr;
  const qor::WarpKernels& kernels = qor::family_kernels(qor::kWarpKernels);
  // Only the same pointer with the same step counts as in place. Any other overlap goes through
  // the copying path.
  if (src == dst && src_step == dst_step) {
    flip_in_place(kernels, dst, dst_step, size, axis);
    return ippStsNoErr;
  }
  const std::size_t row_bytes = static_cast<std::size_t>(size.width) * 4;
  qor::FlipRowKernel* reverse = kernels.flip_row;
  return qor::for_row_bands(size.height, 4 * int64_t{size.width}, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const uint8_t* in = src + static_cast<std::ptrdiff_t>(y) * src_step;
      // Output row y receives source row height - 1 - y, unless the axis is 1; for height 4 and
      // axis 0, source row 0 goes to row 3.
      uint8_t* out = row_at(dst, dst_step, axis == 1 ? y : size.height - 1 - y);
      if (axis == 0)
        std::memcpy(out, in, row_bytes);
      else
        reverse(in, out, size.width);
    }
  });
}
