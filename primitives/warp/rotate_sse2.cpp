// SSE2 transposition for the right-angle rotations: 4 x 4 pixel blocks, each source run of four
// pixels loaded at once (reversed first when it runs backwards) and transposed in registers;
// the reference finishes the right and bottom edges and any other stride. Same bytes as ref::.
#if defined(__x86_64__) || defined(__i386__)  // SSE2: x86 only
#include <emmintrin.h>

#include <algorithm>

#include "primitives/warp/warp_variants.h"

namespace qor::sse2 {

namespace {

// Whole 4 x 4 blocks of a region whose sides are multiples of 4.
void transpose_blocks(const uint8_t* src, std::ptrdiff_t src_dx, std::ptrdiff_t src_dy,
                      uint8_t* dst, int dst_step, IppiSize size) {
  const bool backwards = src_dy < 0;
  for (int j = 0; j < size.height; j += 4) {
    for (int i = 0; i < size.width; i += 4) {
      __m128i run[4];  // run[k]: source pixels of destination column i + k, rows j .. j + 3
      for (int k = 0; k < 4; ++k) {
        const uint8_t* p = src + (i + k) * src_dx + j * src_dy;
        if (backwards) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 12));
          run[k] = _mm_shuffle_epi32(v, 0x1B);
        } else {
          run[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        }
      }
      const __m128i t0 = _mm_unpacklo_epi32(run[0], run[1]);
      const __m128i t1 = _mm_unpacklo_epi32(run[2], run[3]);
      const __m128i t2 = _mm_unpackhi_epi32(run[0], run[1]);
      const __m128i t3 = _mm_unpackhi_epi32(run[2], run[3]);
      const __m128i rows[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                               _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
      for (int k = 0; k < 4; ++k) {
        auto* out =
            reinterpret_cast<__m128i*>(dst + static_cast<std::ptrdiff_t>(j + k) * dst_step + 4 * i);
        _mm_storeu_si128(out, rows[k]);
      }
    }
  }
}

}  // namespace

void transpose_8u_c4(const uint8_t* src, std::ptrdiff_t src_dx, std::ptrdiff_t src_dy, uint8_t* dst,
                     int dst_step, IppiSize size) {
  if (src_dy != 4 && src_dy != -4) {
    ref::transpose_8u_c4(src, src_dx, src_dy, dst, dst_step, size);
    return;
  }
  // Tiles of 16 x 16 pixels keep the source lines of a tile in the first-level cache (16 measured
  // faster than 32 or 64 on 1920 x 1080).
  constexpr int kTile = 16;
  const int block_width = size.width & ~3, block_height = size.height & ~3;
  for (int j = 0; j < block_height; j += kTile)
    for (int i = 0; i < block_width; i += kTile)
      transpose_blocks(src + i * src_dx + j * src_dy, src_dx, src_dy,
                       dst + static_cast<std::ptrdiff_t>(j) * dst_step + 4 * i, dst_step,
                       {std::min(kTile, block_width - i), std::min(kTile, block_height - j)});
  if (block_width < size.width)
    ref::transpose_8u_c4(src + block_width * src_dx, src_dx, src_dy, dst + 4 * block_width,
                         dst_step, {size.width - block_width, block_height});
  if (block_height < size.height)
    ref::transpose_8u_c4(src + block_height * src_dy, src_dx, src_dy,
                         dst + static_cast<std::ptrdiff_t>(block_height) * dst_step, dst_step,
                         {size.width, size.height - block_height});
}

}  // namespace qor::sse2
#endif
