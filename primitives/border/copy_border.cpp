// Copies into a larger image with a replicated or a constant border. The margins: left and top
// as given, right = destination width - left - source width, bottom likewise.
#include <cstring>

#include "primitives/border/border.h"
#include "primitives/border/border_variants.h"
#include "primitives/core/pool.h"

namespace qor {
namespace {

// memcpy reads the four bytes at any alignment.
inline uint32_t load_pixel(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The multiply happens in ptrdiff_t, so y * step cannot overflow int on tall images with large
// steps.
inline uint8_t* row_at(uint8_t* base, int step, int y) {
  return base + static_cast<std::ptrdiff_t>(y) * step;
}

// The size rules shared by both border copies.
bool border_sizes_valid(IppiSize src, IppiSize dst, int top, int left) {
  if (src.width < 1 || src.height < 1 || dst.width < 1 || dst.height < 1) return false;
  if (top < 0 || left < 0) return false;
  // Both checks widen to 64 bits so that left + width cannot overflow. For example, with a
  // destination width of 10 and left 3, a source width of 7 fits with a right margin of 0, and a
  // width of 8 is rejected.
  if (static_cast<int64_t>(dst.width) < static_cast<int64_t>(left) + src.width) return false;
  if (static_cast<int64_t>(dst.height) < static_cast<int64_t>(top) + src.height) return false;
  return true;
}

// The rows above and below the source's rows (dst rows 0 .. top - 1 and top + rows ..), each a
// copy of the nearest of those rows (replicate) or the value (constant), in bands; the rows
// between are written first.
void fill_outer_rows(uint8_t* dst, int dst_step, IppiSize dst_size, int top, int rows,
                     const uint32_t* value, const BorderKernels& kernels) {
  // outer counts the top and bottom rows together, and i runs over them as one list. For example,
  // height 10, top 2 and rows 5 give outer 5: i = 0 and 1 map to rows 0 and 1, and i = 2, 3 and 4
  // map to rows 7, 8 and 9.
  const int outer = dst_size.height - rows;
  if (outer <= 0) return;
  for_row_bands(outer, 4 * int64_t{dst_size.width}, [&](int first, int end) {
    for (int i = first; i < end; ++i) {
      const int y = i < top ? i : i + rows;
      if (value != nullptr) {
        kernels.fill(row_at(dst, dst_step, y), dst_size.width, *value);
      } else {
        // The nearest row must already hold its final bytes, side margins included, which is why
        // the rows between have to be written before this call.
        const uint8_t* nearest = row_at(dst, dst_step, i < top ? top : top + rows - 1);
        kernels.copy(nearest, dst_step, row_at(dst, dst_step, y), dst_step, {dst_size.width, 1});
      }
    }
  });
}

}  // namespace

void replicate_border(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst,
                      int dst_step, IppiSize dst_size, int top, int left,
                      const BorderKernels& kernels) {
  // right is at least zero once border_sizes_valid has passed.
  const int right = dst_size.width - left - src_size.width;
  for (int i = 0; i < src_size.height; ++i) {
    const uint8_t* in = src + static_cast<std::ptrdiff_t>(i) * src_step;
    uint8_t* out = row_at(dst, dst_step, top + i);
    // The left margin repeats the row's first pixel and the right margin its last. A margin of
    // zero gives a count of zero, which writes nothing.
    kernels.fill(out, left, load_pixel(in));
    kernels.copy(in, src_step, out + 4 * left, dst_step, {src_size.width, 1});
    kernels.fill(out + 4 * (left + src_size.width), right,
                 load_pixel(in + 4 * (src_size.width - 1)));
  }
  // The bottom and top rows copy whole finished rows, margins included. With top 0 and a band's
  // own height, as the entry points pass, neither loop runs.
  const uint8_t* last = row_at(dst, dst_step, top + src_size.height - 1);
  for (int y = top + src_size.height; y < dst_size.height; ++y)
    kernels.copy(last, dst_step, row_at(dst, dst_step, y), dst_step, {dst_size.width, 1});
  const uint8_t* first = row_at(dst, dst_step, top);
  for (int y = 0; y < top; ++y)
    kernels.copy(first, dst_step, row_at(dst, dst_step, y), dst_step, {dst_size.width, 1});
}

void replicate_border_in_place(uint8_t* image, int step, IppiSize src_size, IppiSize dst_size,
                               int top, int left, const BorderKernels& kernels) {
  // The image starts top rows above and left pixels before the source region.
  uint8_t* origin =
      image - static_cast<std::ptrdiff_t>(top) * step - 4 * static_cast<std::ptrdiff_t>(left);
  const int right = dst_size.width - left - src_size.width;
  for (int i = 0; i < src_size.height; ++i) {
    uint8_t* out = row_at(origin, step, top + i);
    // The pixel is read at out + 4 * left, just past the range this fill writes, so the source
    // pixel is loaded before the margin covers the row's start.
    kernels.fill(out, left, load_pixel(out + 4 * left));
    kernels.fill(out + 4 * (left + src_size.width), right,
                 load_pixel(out + 4 * (left + src_size.width - 1)));
  }
  // The top and bottom rows follow the side fills so that their copies carry the margins.
  const uint8_t* first = row_at(origin, step, top);
  for (int y = 0; y < top; ++y)
    kernels.copy(first, step, row_at(origin, step, y), step, {dst_size.width, 1});
  const uint8_t* last = row_at(origin, step, top + src_size.height - 1);
  for (int y = top + src_size.height; y < dst_size.height; ++y)
    kernels.copy(last, step, row_at(origin, step, y), step, {dst_size.width, 1});
}

void const_border(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst, int dst_step,
                  IppiSize dst_size, int top, int left, uint32_t value,
                  const BorderKernels& kernels) {
  const int right = dst_size.width - left - src_size.width;
  for (int y = 0; y < top; ++y)
    kernels.fill(row_at(dst, dst_step, y), dst_size.width, value);
  for (int i = 0; i < src_size.height; ++i) {
    uint8_t* out = row_at(dst, dst_step, top + i);
    kernels.fill(out, left, value);
    kernels.copy(src + static_cast<std::ptrdiff_t>(i) * src_step, src_step, out + 4 * left,
                 dst_step, {src_size.width, 1});
    kernels.fill(out + 4 * (left + src_size.width), right, value);
  }
  for (int y = top + src_size.height; y < dst_size.height; ++y)
    kernels.fill(row_at(dst, dst_step, y), dst_size.width, value);
}

}  // namespace qor

extern "C" IppStatus ippiCopyReplicateBorder_8u_C4R(const uint8_t* src, int src_step,
                                                    IppiSize src_size, uint8_t* dst, int dst_step,
                                                    IppiSize dst_size, int top, int left) {
  // A source equal to the destination means the region already lies at (left, top) of the image.
  // In this case dst points at the region, not at the image's corner.
  if (src != nullptr && src == dst) {
    // In place: the source step is ignored, the destination step serves every row.
    if (dst_step < 1) return ippStsStepErr;
    if (!qor::border_sizes_valid(src_size, dst_size, top, left)) return ippStsSizeErr;
    // Bands of the source's rows (each fills its own row's sides), then the outer rows.
    const qor::BorderKernels& kernels = qor::family_kernels(qor::kBorderKernels);
    qor::for_row_bands(src_size.height, 4 * int64_t{dst_size.width}, [&](int first, int end) {
      // Each band starts at its own source row, with top 0 so that only the side margins of those
      // rows are written here.
      qor::replicate_border_in_place(dst + std::ptrdiff_t{first} * dst_step, dst_step,
                                     {src_size.width, end - first}, {dst_size.width, end - first},
                                     0, left, kernels);
    });
    // This steps back top rows and left pixels to the image's corner, where fill_outer_rows
    // expects row 0.
    qor::fill_outer_rows(dst - std::ptrdiff_t{top} * dst_step - 4 * std::ptrdiff_t{left}, dst_step,
                         dst_size, top, src_size.height, nullptr, kernels);
    return ippStsNoErr;
  }
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (src_step < 1 || dst_step < 1) return ippStsStepErr;
  if (!qor::border_sizes_valid(src_size, dst_size, top, left)) return ippStsSizeErr;
  const qor::BorderKernels& kernels = qor::family_kernels(qor::kBorderKernels);
  qor::for_row_bands(src_size.height, 4 * int64_t{dst_size.width}, [&](int first, int end) {
    // The destination band starts top + first rows down. The outer rows are left to
    // fill_outer_rows, which runs after every band so that the rows it copies are complete.
    qor::replicate_border(src + std::ptrdiff_t{first} * src_step, src_step,
                          {src_size.width, end - first},
                          dst + std::ptrdiff_t{top + first} * dst_step, dst_step,
                          {dst_size.width, end - first}, 0, left, kernels);
  });
  qor::fill_outer_rows(dst, dst_step, dst_size, top, src_size.height, nullptr, kernels);
  return ippStsNoErr;
}

extern "C" IppStatus ippiCopyConstBorder_8u_C4R(const uint8_t* src, int src_step, IppiSize src_size,
                                                uint8_t* dst, int dst_step, IppiSize dst_size,
                                                int top, int left, const uint8_t* value) {
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (src_step < 1 || dst_step < 1) return ippStsStepErr;
  if (!qor::border_sizes_valid(src_size, dst_size, top, left)) return ippStsSizeErr;
  // A null value is reported only after the pointer, step and size checks.
  if (value == nullptr) return ippStsNullPtrErr;
  // The pixel is read once. The fill kernels write its bytes back in the same order.
  const uint32_t pixel = qor::load_pixel(value);
  const qor::BorderKernels& kernels = qor::family_kernels(qor::kBorderKernels);
  qor::for_row_bands(src_size.height, 4 * int64_t{dst_size.width}, [&](int first, int end) {
    qor::const_border(src + std::ptrdiff_t{first} * src_step, src_step,
                      {src_size.width, end - first}, dst + std::ptrdiff_t{top + first} * dst_step,
                      dst_step, {dst_size.width, end - first}, 0, left, pixel, kernels);
  });
  // The rows above and below take the constant directly, so they do not depend on the middle rows.
  qor::fill_outer_rows(dst, dst_step, dst_size, top, src_size.height, &pixel, kernels);
  return ippStsNoErr;
}
