// Quarter turns, every vector level from this one source (compiled once per target): 16 x 16
// blocks whose destination columns are contiguous 16-byte runs of the source (forward or
// reversed), transposed in 16-byte registers at every level. Other moves and the block tails go
// to the reference.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/image/plane_turn_hwy.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "platform/image/plane_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace zq::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
namespace hn = hwy::HWY_NAMESPACE;
namespace {

using D8 = hn::Full128<uint8_t>;
using V8 = hn::Vec<D8>;

// Four rounds of interleaving vector i with vector i + 8 rotate the 8-bit address (vector,
// byte) by four bits: vector and byte index swap, which is the transpose.
HWY_INLINE void transpose_16x16(V8 v[16]) {
  const D8 d8;
  for (int round = 0; round < 4; ++round) {
    V8 t[16];
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = hn::InterleaveLower(d8, v[i], v[i + 8]);
      t[2 * i + 1] = hn::InterleaveUpper(d8, v[i], v[i + 8]);
    }
    for (int i = 0; i < 16; ++i)
      v[i] = t[i];
  }
}

}  // namespace

void turn(const uint8_t* src, std::ptrdiff_t x_stride, std::ptrdiff_t y_stride, uint8_t* dst,
          std::ptrdiff_t dst_step, int width, int height) {
  if ((y_stride != 1 && y_stride != -1) || width < 16 || height < 16) {
    ref::turn(src, x_stride, y_stride, dst, dst_step, width, height);
    return;
  }
  const D8 d8;
  alignas(16) static constexpr uint8_t kReverse[16] = {15, 14, 13, 12, 11, 10, 9, 8,
                                                       7,  6,  5,  4,  3,  2,  1, 0};
  const V8 reverse = hn::Load(d8, kReverse);
  const int block_width = width & ~15, block_height = height & ~15;
  for (int y = 0; y < block_height; y += 16) {
    for (int x = 0; x < block_width; x += 16) {
      // v[j]: destination column x + j, rows y .. y + 15.
      V8 v[16];
      for (int j = 0; j < 16; ++j) {
        const uint8_t* p = src + (x + j) * x_stride + y * y_stride;
        v[j] =
            y_stride == 1 ? hn::LoadU(d8, p) : hn::TableLookupBytes(hn::LoadU(d8, p - 15), reverse);
      }
      transpose_16x16(v);
      for (int i = 0; i < 16; ++i)
        hn::StoreU(v[i], d8, dst + (y + i) * dst_step + x);
    }
  }
  if (block_width < width)
    ref::turn(src + block_width * x_stride, x_stride, y_stride, dst + block_width, dst_step,
              width - block_width, block_height);
  if (block_height < height)
    ref::turn(src + block_height * y_stride, x_stride, y_stride, dst + block_height * dst_step,
              dst_step, width, height - block_height);
}

#endif
}  // namespace zq::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
