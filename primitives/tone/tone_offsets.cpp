// The pixel loops of the tone operations that use no table: saturated channel offsets (white
// balance) and the colour histogram (equalisation, stretch).
#include <cstddef>

#include "primitives/tone/tone.h"
#include "primitives/tone/tone_variants.h"

namespace qor {

namespace ref {

void add_offsets_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                        const int offset[3]) {
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < roi.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        // 64-bit: any 32-bit offset, with no overflow before the limits.
        const int64_t value = int64_t{in[4 * x + c]} + offset[c];
        out[4 * x + c] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
      }
      out[4 * x + 3] = in[4 * x + 3];
    }
  }
}

}  // namespace ref

void add_offsets_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                        const int offset[3]) {
  family_kernels(kToneKernels).add_offsets(src, src_step, dst, dst_step, roi, offset);
}

void count_colour_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, uint64_t bins[256]) {
  // One 32-bit histogram per byte position, merged into the 64-bit bins before a counter could
  // wrap: the three counts of a grey pixel do not queue on one counter.
  uint32_t partial[3][256] = {};
  uint64_t pending = 0;  // pixels counted since the last merge
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    for (int x = 0; x < roi.width; ++x) {
      ++partial[0][in[4 * x + 0]];
      ++partial[1][in[4 * x + 1]];
      ++partial[2][in[4 * x + 2]];
    }
    pending += static_cast<uint64_t>(roi.width);
    if (y == roi.height - 1 || pending + static_cast<uint64_t>(roi.width) > UINT32_MAX) {
      for (auto& histogram : partial)
        for (int i = 0; i < 256; ++i) {
          bins[i] += histogram[i];
          histogram[i] = 0;
        }
      pending = 0;
    }
  }
}

}  // namespace qor
