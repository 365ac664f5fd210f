// SSE4.1 quarter turns: 16 x 16 blocks whose destination columns are contiguous 16-byte runs of
// the source (forward or reversed), transposed in registers. Other moves and the block tails go
// to the reference.
#include <immintrin.h>

#include "platform/image/plane_kernels.h"

#define ZQ_SSE41 __attribute__((target("sse4.1")))

namespace zq::sse41 {
namespace {

// Four rounds of interleaving vector i with vector i + 8 rotate the 8-bit address (vector,
// byte) by four bits: vector and byte index swap, which is the transpose.
ZQ_SSE41 void transpose_16x16(__m128i v[16]) {
  for (int round = 0; round < 4; ++round) {
    __m128i t[16];
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = _mm_unpacklo_epi8(v[i], v[i + 8]);
      t[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + 8]);
    }
    for (int i = 0; i < 16; ++i)
      v[i] = t[i];
  }
}

}  // namespace

ZQ_SSE41 void turn(const uint8_t* src, std::ptrdiff_t x_stride, std::ptrdiff_t y_stride,
                   uint8_t* dst, std::ptrdiff_t dst_step, int width, int height) {
  if ((y_stride != 1 && y_stride != -1) || width < 16 || height < 16) {
    ref::turn(src, x_stride, y_stride, dst, dst_step, width, height);
    return;
  }
  const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const int block_width = width & ~15, block_height = height & ~15;
  for (int y = 0; y < block_height; y += 16) {
    for (int x = 0; x < block_width; x += 16) {
      // v[j]: destination column x + j, rows y .. y + 15.
      __m128i v[16];
      for (int j = 0; j < 16; ++j) {
        const uint8_t* p = src + (x + j) * x_stride + y * y_stride;
        if (y_stride == 1) {
          v[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        } else {
          v[j] =
              _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 15)), reverse);
        }
      }
      transpose_16x16(v);
      for (int i = 0; i < 16; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + (y + i) * dst_step + x), v[i]);
    }
  }
  if (block_width < width)
    ref::turn(src + block_width * x_stride, x_stride, y_stride, dst + block_width, dst_step,
              width - block_width, block_height);
  if (block_height < height)
    ref::turn(src + block_height * y_stride, x_stride, y_stride, dst + block_height * dst_step,
              dst_step, width, height - block_height);
}

}  // namespace zq::sse41
