// Per-channel mean of a four-channel region: each row summed in unsigned 32-bit integers, the
// row sums accumulated in double row after row, and the total multiplied by 1 / (width x height).
#include <cstddef>

#include "primitives/core/pool.h"
#include "primitives/tone/tone.h"
#include "primitives/tone/tone_variants.h"

namespace qor::ref {

void sum_rows_8u_ac4(const uint8_t* src, int src_step, IppiSize roi, double sums[3]) {
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint32_t row[3] = {0, 0, 0};  // wraps modulo 2^32 on rows wider than 16 million pixels
    for (int x = 0; x < roi.width; ++x)
      for (int c = 0; c < 3; ++c)
        row[c] += in[4 * x + c];
    for (int c = 0; c < 3; ++c)
      sums[c] += static_cast<double>(row[c]);
  }
}

}  // namespace qor::ref

extern "C" IppStatus ippiMean_8u_AC4R(const uint8_t* src, int src_step, IppiSize roi,
                                      double mean[3]) {
  if (mean == nullptr || src == nullptr) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  double sums[3] = {0.0, 0.0, 0.0};
  // Per-band sums of whole rows, added in band order: every row sum is an integer below 2^32 and
  // every total below 2^53, so the doubles are exact and the bands change no bit.
  const qor::ToneKernels& kernels = qor::family_kernels(qor::kToneKernels);
  const int bands = qor::band_count(roi.height, 4 * int64_t{roi.width});
  double band_sums[qor::kMaxBands][3] = {};
  qor::run_bands(roi.height, bands, [&](int band, int first, int end) {
    kernels.sum_rows(src + std::ptrdiff_t{first} * src_step, src_step,
                     IppiSize{roi.width, end - first}, band_sums[band]);
  });
  for (int band = 0; band < bands; ++band)
    for (int c = 0; c < 3; ++c)
      sums[c] += band_sums[band][c];
  // width x height in 32-bit signed arithmetic, wrapping as two's complement when it overflows.
  const auto pixels =
      static_cast<int32_t>(static_cast<uint32_t>(roi.width) * static_cast<uint32_t>(roi.height));
  const double reciprocal = 1.0 / pixels;
  for (int c = 0; c < 3; ++c)
    mean[c] = sums[c] * reciprocal;
  return ippStsNoErr;
}
