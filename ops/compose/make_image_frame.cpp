// MakeImageFrame: a frame layer n pixels larger than the source on every side, holding a solid
// colour over the source's opaque silhouette widened by n and smoothed, with soft alpha edges.
// The silhouette is built on two one-channel masks with a 2n margin on every side, so every box
// window stays inside them.
#include <cstdint>
#include <cstring>

#include "frame/bitmap_view.h"
#include "frame/call_scope.h"
#include "frame/export.h"
#include "primitives/border/border.h"
#include "primitives/compose/compose.h"
#include "primitives/core/memory.h"
#include "primitives/core/pool.h"
#include "primitives/filter/filter.h"

namespace qor {
namespace {

// One of the two masks: Wp x Hp bytes, rows Wp apart.
struct ByteMask {
  uint8_t* data = nullptr;
  std::size_t bytes = 0;
  int width = 0;
  int step() const { return width; }
  uint8_t* at(int x, int y) const { return data + static_cast<std::ptrdiff_t>(y) * width + x; }
};

// Both masks, zeroed, in one block from the aligned allocator; empty when the size does not fit
// or memory runs out.
class MaskPair {
 public:
  MaskPair(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX / 2 / width) return;
    const auto bytes = static_cast<std::size_t>(width * height);
    block_ = static_cast<uint8_t*>(ippMallocAligned(static_cast<int>(2 * bytes)));
    if (block_ == nullptr) return;
    std::memset(block_, 0, 2 * bytes);
    a = {block_, bytes, static_cast<int>(width)};
    b = {block_ + bytes, bytes, static_cast<int>(width)};
  }
  MaskPair(const MaskPair&) = delete;
  MaskPair& operator=(const MaskPair&) = delete;
  ~MaskPair() { ippFreeAligned(block_); }
  explicit operator bool() const { return block_ != nullptr; }

  ByteMask a, b;

 private:
  uint8_t* block_ = nullptr;
};

constexpr const char* kFrameFilterFailure = "ippiFilterMedian_8u_C1R fail";

IppStatus filter_box(const ByteMask& from, const ByteMask& to, int x, int y, IppiSize roi,
                     int radius) {
  return ippiFilterBox_8u_C1R(from.at(x, y), from.step(), to.at(x, y), to.step(), roi,
                              {2 * radius + 1, 2 * radius + 1}, {radius, radius});
}

// Every byte of the mask above `level` becomes 255, the others 0, in bands of 64 KiB.
void threshold(const ByteMask& mask, int level) {
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  const int chunks = static_cast<int>((mask.bytes + kChunk - 1) / kChunk);
  for_row_bands(chunks, kChunk, [&](int first, int end) {
    const std::size_t stop = std::min(mask.bytes, end * kChunk);
    for (std::size_t i = first * kChunk; i < stop; ++i)
      mask.data[i] = mask.data[i] > level ? 255 : 0;
  });
}

int make_frame(void* destination, const BitmapView& source, const int* colour, int n) {
  CallScope call(kReportMakeImageFrame);
  const int width = source.width(), height = source.height();
  const int64_t padded_width = int64_t{width} + 4 * int64_t{n};
  const int64_t padded_height = int64_t{height} + 4 * int64_t{n};
  const MaskPair masks(padded_width, padded_height);
  if (!masks) return call.finish(ippStsErr);
  const ByteMask& mask_a = masks.a;
  const ByteMask& mask_b = masks.b;

  // Silhouette: every pixel with alpha above 50, rows in memory order. Read before the
  // destination is re-made, so that a destination that is the source itself is still read whole.
  frame_silhouette(source.bits(), source.pitch(), mask_a.at(2 * n, 2 * n), mask_a.step(),
                   {width, height});

  const BitmapView out = allocate_bgra32(destination, width + 2 * n, height + 2 * n);
  if (!out.has_pixels()) return call.finish(ippStsErr);

  // Widen by n: a (2n + 1)-square box over the region R that starts at (n, n); every position
  // any opaque pixel reaches becomes 255.
  const IppiSize region{width + 2 * n, height + 2 * n};
  filter_box(mask_a, mask_b, n, n, region, n);
  threshold(mask_b, 0);

  // Smooth the widened shape by majority: the same box, then keep the positions whose window is
  // more than half covered.
  if (filter_box(mask_b, mask_a, n, n, region, n) < 0) return call.fail_with(kFrameFilterFailure);
  threshold(mask_a, 128);

  // Soft edges: a 3 x 3 box over all but the masks' outermost ring.
  filter_box(mask_a, mask_b, 1, 1,
             {static_cast<int>(padded_width) - 2, static_cast<int>(padded_height) - 2}, 1);

  // Paint the colour where the soft mask is not 0, alpha scaled by it: (alpha x m) / 255 in
  // 32-bit signed arithmetic, truncated; an alpha outside 0..255 wraps in the byte.
  const uint32_t colour_bytes = static_cast<uint32_t>(colour[0] & 0xFF) |
                                static_cast<uint32_t>(colour[1] & 0xFF) << 8 |
                                static_cast<uint32_t>(colour[2] & 0xFF) << 16;
  frame_paint(mask_b.at(n, n), mask_b.step(), out.bits(), out.pitch(), region, colour_bytes,
              colour[3]);
  return call.finish(ippStsNoErr);
}

}  // namespace
}  // namespace qor

extern "C" QOR_EXPORT int MakeImageFrame(void* destination, void* source, const int* colour,
                                         int n) noexcept {
  const qor::BitmapView in(source);
  if (source == nullptr || destination == nullptr) return 0;
  if (!in.has_pixels() || in.bit_count() != 32 || n < 0) return 0;
  if (n == 0) {
    // The destination as a copy of the source; the copy's status is not examined. A destination
    // that is the source itself already is that copy.
    if (destination == source) return 1;
    const qor::BitmapView out = qor::allocate_bgra32(destination, in.width(), in.height());
    ippiCopy_8u_C4R(in.bits(), in.pitch(), out.bits(), out.pitch(), in.size());
    return 1;
  }
  if (colour == nullptr) return 0;
  return qor::make_frame(destination, in, colour, n);
}
