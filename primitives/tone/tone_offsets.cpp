// The pixel loops of the tone operations that use no table: saturated channel offsets (white
// balance) and the colour histogram (equalisation, stretch).
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "primitives/core/pool.h"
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
  const ToneKernels& kernels = family_kernels(kToneKernels);
  for_region_bands(src, src_step, dst, dst_step, roi, 2 * 4 * int64_t{roi.width},
                   [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                     kernels.add_offsets(in, src_step, out, dst_step, band, offset);
                   });
}

namespace {
// One 32-bit histogram per byte position, merged into the 64-bit bins before a counter could
// wrap: the three counts of a grey pixel do not queue on one counter.
void count_colour_bytes(const uint8_t* src, int src_step, IppiSize roi, uint64_t bins[256]) {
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

// Adds to the bins both bytes of every pair counted in `pairs` (entry u | v << 8 counts u and
// v), and byte 2 of the pixels counted alone in `single`; clears both.
void merge_pairs(uint32_t pairs[65536], uint32_t single[256], uint64_t bins[256]) {
  uint64_t as_low[256] = {};
  for (int high = 0; high < 256; ++high) {
    uint32_t* row = pairs + 256 * high;
    uint64_t as_high = 0;
    for (int low = 0; low < 256; ++low) {
      as_low[low] += row[low];
      as_high += row[low];
      row[low] = 0;
    }
    bins[high] += as_high;
  }
  for (int i = 0; i < 256; ++i) {
    bins[i] += as_low[i] + single[i];
    single[i] = 0;
  }
}

// Counts a pixel's bytes 0 and 1 as one pair, and bytes 2 of two neighbouring pixels as another,
// in one table of 65536 bins folded into 256 at the end: a counter update per two bytes instead
// of one per byte. Returns false, counting nothing, when the table cannot be had.
bool count_colour_pairs(const uint8_t* src, int src_step, IppiSize roi, uint64_t bins[256]) {
  std::unique_ptr<uint32_t[]> table(new (std::nothrow) uint32_t[65536]());
  if (!table) return false;
  uint32_t* pairs = table.get();
  uint32_t single[256] = {};  // byte 2 of each row's last pixel when the width is odd
  const int even_width = roi.width & ~1;
  // A counter gains at most 3 per 2 pixels (a pixel's bytes 0 and 1, half a pair of bytes 2):
  // merged before it could wrap.
  const uint64_t most_pixels = uint64_t{UINT32_MAX} / 3 * 2;
  uint64_t pending = 0;  // pixels counted since the last merge
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    for (int x = 0; x < even_width; x += 2) {
      uint64_t two;  // two pixels, the first in the low half
      std::memcpy(&two, in + 4 * x, 8);
      ++pairs[two & 0xFFFF];
      ++pairs[(two >> 32) & 0xFFFF];
      ++pairs[((two >> 16) & 0xFF) | ((two >> 40) & 0xFF00)];
    }
    if (even_width < roi.width) {
      const uint8_t* last = in + 4 * even_width;
      ++pairs[last[0] | last[1] << 8];
      ++single[last[2]];
    }
    pending += static_cast<uint64_t>(roi.width);
    if (y == roi.height - 1 || pending + static_cast<uint64_t>(roi.width) > most_pixels) {
      merge_pairs(pairs, single, bins);
      pending = 0;
    }
  }
  return true;
}

void count_colour_rows(const uint8_t* src, int src_step, IppiSize roi, uint64_t bins[256]) {
  if (int64_t{roi.width} * roi.height >= kPairTablePixels &&
      count_colour_pairs(src, src_step, roi, bins))
    return;
  count_colour_bytes(src, src_step, roi, bins);
}
}  // namespace

void count_colour_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, uint64_t bins[256]) {
  // Per-band 64-bit histograms, added: integer counts, the same whatever the bands.
  const int bands = band_count(roi.height, 4 * int64_t{roi.width});
  if (bands == 1) return count_colour_rows(src, src_step, roi, bins);
  std::vector<uint64_t> band_bins;
  try {
    band_bins.assign(std::size_t{256} * bands, 0);
  } catch (...) {
    return count_colour_rows(src, src_step, roi, bins);  // no memory for partials: one band
  }
  run_bands(roi.height, bands, [&](int band, int first, int end) {
    count_colour_rows(src + std::ptrdiff_t{first} * src_step, src_step,
                      IppiSize{roi.width, end - first}, &band_bins[std::size_t{256} * band]);
  });
  for (int band = 0; band < bands; ++band)
    for (int i = 0; i < 256; ++i)
      bins[i] += band_bins[std::size_t{256} * band + i];
}

}  // namespace qor
