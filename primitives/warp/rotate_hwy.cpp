// Transposition for the quarter turns, every vector level from this one source (compiled once per
// target): 4 x 4 pixel blocks transposed in registers (two side by side on AVX2), walked in tiles
// that keep the lines they read and write in the first-level cache. Same bytes as ref::.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/warp/rotate_hwy.cpp"
#include <algorithm>

#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/core/hwy_helpers-inl.h"
#include "primitives/warp/warp_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
namespace hn = hwy::HWY_NAMESPACE;

void transpose_8u_c4(const uint8_t* src, std::ptrdiff_t src_dx, std::ptrdiff_t src_dy, uint8_t* dst,
                     int dst_step, IppiSize size) {
  if (src_dy != 4 && src_dy != -4) {
    ref::transpose_8u_c4(src, src_dx, src_dy, dst, dst_step, size);
    return;
  }
  // Tiles of 32 destination rows by 16 columns: each destination row gets one whole cache line
  // and each of the 16 source rows two, all in the first-level cache. The source lines of the
  // tile two ahead are asked for first: walking down source columns crosses a page per row,
  // which the hardware prefetcher does not follow (3840 x 2160 at 90 on Zen 4: 4.7 ms without,
  // 3.1-3.5 ms with; strips of 16 to 64 rows and tiles of 8 to 32 columns measured within that).
  constexpr int kStrip = 32, kTile = 16, kAhead = 2;
  const hn::Repartition<uint64_t, D32> d64;
  const int lanes = static_cast<int>(hn::Lanes(D32()));  // destination pixels per store
  const int block_width = size.width - size.width % lanes, block_height = size.height & ~3;
  // A run of four source pixels is four destination rows: lane l is row l forwards (270), row
  // 3 - l backwards (90), where the run starts three pixels before the first.
  const std::ptrdiff_t run_start = src_dy < 0 ? 3 * src_dy : 0;
  std::ptrdiff_t row_of_lane[4];
  for (int l = 0; l < 4; ++l)
    row_of_lane[l] = std::ptrdiff_t{dst_step} * (src_dy < 0 ? 3 - l : l);
  const std::ptrdiff_t half_block = 4 * src_dx;  // the source rows of an AVX2 upper block
  for (int j0 = 0; j0 < block_height; j0 += kStrip) {
    const int j_end = std::min(j0 + kStrip, block_height);
    for (int i0 = 0; i0 < block_width; i0 += kTile) {
      const int i_end = std::min(i0 + kTile, block_width);
      const int ahead = i0 + kAhead * kTile;  // a hint only: nothing is read from it
      for (int i = ahead; i < std::min(ahead + kTile, block_width); ++i)
        for (int j = j0; j < j_end; j += 16)
          __builtin_prefetch(src + i * src_dx + j * src_dy + run_start, 0, 3);
      for (int j = j0; j < j_end; j += 4) {
        uint8_t* out_row = dst + std::ptrdiff_t{j} * dst_step;
        for (int i = i0; i < i_end; i += lanes) {
          const uint8_t* run = src + i * src_dx + j * src_dy + run_start;
          const V32 v0 = load_pixel_runs(run, half_block);
          const V32 v1 = load_pixel_runs(run + src_dx, half_block);
          const V32 v2 = load_pixel_runs(run + 2 * src_dx, half_block);
          const V32 v3 = load_pixel_runs(run + 3 * src_dx, half_block);
          const auto t0 = hn::BitCast(d64, hn::InterleaveLower(D32(), v0, v1));
          const auto t1 = hn::BitCast(d64, hn::InterleaveLower(D32(), v2, v3));
          const auto t2 = hn::BitCast(d64, hn::InterleaveUpper(D32(), v0, v1));
          const auto t3 = hn::BitCast(d64, hn::InterleaveUpper(D32(), v2, v3));
          uint8_t* out = out_row + 4 * i;
          store_pixels(out + row_of_lane[0], hn::BitCast(D32(), hn::InterleaveLower(d64, t0, t1)));
          store_pixels(out + row_of_lane[1], hn::BitCast(D32(), hn::InterleaveUpper(d64, t0, t1)));
          store_pixels(out + row_of_lane[2], hn::BitCast(D32(), hn::InterleaveLower(d64, t2, t3)));
          store_pixels(out + row_of_lane[3], hn::BitCast(D32(), hn::InterleaveUpper(d64, t2, t3)));
        }
      }
    }
  }
  if (block_width < size.width)
    ref::transpose_8u_c4(src + block_width * src_dx, src_dx, src_dy, dst + 4 * block_width,
                         dst_step, {size.width - block_width, block_height});
  if (block_height < size.height)
    ref::transpose_8u_c4(src + block_height * src_dy, src_dx, src_dy,
                         dst + static_cast<std::ptrdiff_t>(block_height) * dst_step, dst_step,
                         {size.width, size.height - block_height});
}
#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
