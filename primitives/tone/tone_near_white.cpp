// The near-white scan of the automatic white balance: integer luma and chroma per pixel, and
// the count and chroma sums of the bright, nearly neutral pixels.
#include <cstddef>
#include <cstdlib>

#include "primitives/core/pool.h"
#include "primitives/tone/tone.h"
#include "primitives/tone/tone_variants.h"

namespace qor {

namespace ref {

void near_white_sums_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, NearWhiteSums* sums) {
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    for (int x = 0; x < roi.width; ++x) {
      const int c0 = in[4 * x + 0], c1 = in[4 * x + 1], c2 = in[4 * x + 2];
      const int luma = (299 * c0 + 587 * c1 + 114 * c2) / 1000;
      const int cb = (5000 * c2 - 3313 * c1 - 1687 * c0) / 10000;
      const int cr = (5000 * c0 - 4187 * c1 - 813 * c2) / 10000;
      if (luma > 120 && std::abs(cb) < 30 && std::abs(cr) < 30 &&
          luma - std::abs(cr) - std::abs(cb) > 180) {
        ++sums->count;
        sums->cb += static_cast<uint32_t>(cb);
        sums->cr += static_cast<uint32_t>(cr);
      }
    }
  }
}

}  // namespace ref

void near_white_sums_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, NearWhiteSums* sums) {
  // Per-band counts and sums, each wrapping modulo 2^32 like the whole run's: added, they give
  // its very bits.
  const ToneKernels& kernels = family_kernels(kToneKernels);
  const int bands = band_count(roi.height, 4 * 4 * int64_t{roi.width});
  NearWhiteSums band_sums[kMaxBands];
  run_bands(roi.height, bands, [&](int band, int first, int end) {
    kernels.near_white_sums(src + std::ptrdiff_t{first} * src_step, src_step,
                            IppiSize{roi.width, end - first}, &band_sums[band]);
  });
  for (int band = 0; band < bands; ++band) {
    sums->count += band_sums[band].count;
    sums->cb += band_sums[band].cb;
    sums->cr += band_sums[band].cr;
  }
}

}  // namespace qor
