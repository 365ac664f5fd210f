// 3 x 3 sharpen: D = 17 c - (sum of the window, c included), i.e. the kernel (-1 everywhere,
// 16 at the centre) over 8, written as D / 8 rounded half to even and clamped to 0..255.
// Channels never mix.
#include "primitives/filter/filter.h"
#include "primitives/filter/filter_variants.h"

namespace qor::ref {
void sharpen_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                       uint8_t* out, int width) {
  for (int i = 0; i < 4 * width; ++i) {
    int window = 0;
    for (const uint8_t* row : {above, centre, below})
      window += row[i - 4] + row[i] + row[i + 4];
    const int delta = 17 * centre[i] - window;
    const int rounded = (delta + ((delta & 8) >> 3) + 3) >> 3;
    out[i] = static_cast<uint8_t>(delta <= 0 ? 0 : rounded > 255 ? 255 : rounded);
  }
}
}  // namespace qor::ref

extern "C" IppStatus ippiFilterSharpen_8u_C4R(const uint8_t* src, int src_step, uint8_t* dst,
                                              int dst_step, IppiSize roi) {
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  if (src_step < 1 || dst_step < 1) return ippStsStepErr;
  return qor::run_rows3(qor::family_kernels(qor::kFilterKernels).sharpen_row, src, src_step, dst,
                        dst_step, roi);
}
