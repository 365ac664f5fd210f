// Packed BGRA to planar YCbCr 4:2:0 and back, in fixed point (16-bit fractions for luma and the
// inverse, 18-bit for the 2 x 2 chroma sums). Only whole 2 x 2 blocks are converted.
#include <cstddef>

#include "primitives/colour/colour.h"
#include "primitives/colour/colour_variants.h"
#include "primitives/core/pool.h"

namespace qor::ref {

namespace {
// Y = 0.098 b + 0.504 g + 0.257 r + 16.5 (rounds the +16 offset), never outside 16..235.
inline uint8_t luma(const uint8_t* px) {
  // The three factors sum to 56296, so white gives (56296 x 255 + 1081344) >> 16 = 235 and black
  // gives 1081344 >> 16 = 16; the largest sum, 15436824, fits easily in an int.
  return static_cast<uint8_t>((6423 * px[0] + 33030 * px[1] + 16843 * px[2] + 1081344) >> 16);
}
// Needed by the inverse, whose results can leave 0..255: Y 235 with Cb 240 gives 481 for blue.
inline uint8_t saturate(int value) {
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}
}  // namespace

// Each j reads source rows 2j and 2j + 1 and writes luma rows 2j, 2j + 1 and chroma row j; the
// halved loop bounds drop a last odd row or column, and byte 3 of the source is never read.
void bgr_to_ycbcr420_8u_ac4p3(const uint8_t* src, int src_step, uint8_t* const dst[3],
                              const int dst_step[3], IppiSize roi) {
  for (int j = 0; j < roi.height / 2; ++j) {
    const uint8_t* top = src + std::ptrdiff_t{2 * j} * src_step;
    const uint8_t* bottom = top + src_step;
    uint8_t* y_top = dst[0] + std::ptrdiff_t{2 * j} * dst_step[0];
    uint8_t* y_bottom = y_top + dst_step[0];
    uint8_t* cb = dst[1] + std::ptrdiff_t{j} * dst_step[1];
    uint8_t* cr = dst[2] + std::ptrdiff_t{j} * dst_step[2];
    for (int i = 0; i < roi.width / 2; ++i) {
      // The 2 x 2 block at pixel columns 2i and 2i + 1, eight bytes per column pair in each row.
      const uint8_t* p[4] = {top + 8 * i, top + 8 * i + 4, bottom + 8 * i, bottom + 8 * i + 4};
      y_top[2 * i] = luma(p[0]);
      y_top[2 * i + 1] = luma(p[1]);
      y_bottom[2 * i] = luma(p[2]);
      y_bottom[2 * i + 1] = luma(p[3]);
      const int sb = p[0][0] + p[1][0] + p[2][0] + p[3][0];
      const int sg = p[0][1] + p[1][1] + p[2][1] + p[3][1];
      const int sr = p[0][2] + p[1][2] + p[2][2] + p[3][2];
      // The four-pixel sums carry two extra bits: >> 18 takes the mean; 33587200 is
      // 128 << 18 plus half a unit.
      cb[i] = static_cast<uint8_t>((28770 * sb - 19071 * sg - 9699 * sr + 33587200) >> 18);
      // Each coefficient set sums to zero, so grey 128 gives 33587200 >> 18 = 128, and the
      // extremes stay in 16..240 (pure red: (28770 x 1020 + 33587200) >> 18 = 240); the numerator
      // is never negative and the cast never wraps.
      cr[i] = static_cast<uint8_t>((28770 * sr - 24117 * sg - 4653 * sb + 33587200) >> 18);
    }
  }
}

// Each chroma row j serves output rows 2j and 2j + 1, and each chroma sample serves columns x and
// x + 1 through x / 2; the width is rounded down to even.
void ycbcr420_to_bgr_8u_p3c4(const uint8_t* const src[3], const int src_step[3], uint8_t* dst,
                             int dst_step, IppiSize roi, uint8_t alpha) {
  for (int j = 0; j < roi.height / 2; ++j) {
    const uint8_t* cb = src[1] + std::ptrdiff_t{j} * src_step[1];
    const uint8_t* cr = src[2] + std::ptrdiff_t{j} * src_step[2];
    for (int row = 2 * j; row < 2 * j + 2; ++row) {
      const uint8_t* y = src[0] + std::ptrdiff_t{row} * src_step[0];
      uint8_t* out = dst + std::ptrdiff_t{row} * dst_step;
      for (int x = 0; x < 2 * (roi.width / 2); ++x) {
        // Y 235 with neutral chroma gives (76284 x 219 + 32768) >> 16 = 255, and Y 16 gives 0.
        const int luma_term = 76284 * (y[x] - 16);
        const int u = cb[x / 2] - 128;
        const int v = cr[x / 2] - 128;
        // Arithmetic shifts floor negative values; saturation then takes them to 0.
        out[4 * x + 0] = saturate((luma_term + 132186 * u + 32768) >> 16);
        out[4 * x + 1] = saturate((luma_term - 53281 * v - 25690 * u + 32768) >> 16);
        out[4 * x + 2] = saturate((luma_term + 104595 * v + 32768) >> 16);
        // Byte 3 of every written pixel is the caller's constant, not taken from the planes.
        out[4 * x + 3] = alpha;
      }
    }
  }
}

}  // namespace qor::ref

// Rejects null pointers and anything smaller than one 2 x 2 block; an odd side still converts the
// even part (5 x 3 converts 4 x 2) and then returns ippStsDoubleSize.
extern "C" IppStatus ippiBGRToYCbCr420_8u_AC4P3R(const uint8_t* src, int src_step,
                                                 uint8_t* const dst[3], const int dst_step[3],
                                                 IppiSize roi) {
  if (src == nullptr || dst == nullptr || dst_step == nullptr) return ippStsNullPtrErr;
  if (dst[0] == nullptr || dst[1] == nullptr || dst[2] == nullptr) return ippStsNullPtrErr;
  if (roi.width < 2 || roi.height < 2) return ippStsSizeErr;
  // Bands of whole 2 x 2 block rows: two luma rows and one chroma row each.
  const qor::ColourKernels& kernels = qor::family_kernels(qor::kColourKernels);
  // first and end count block rows, so source and luma pointers move by 2 x first rows, chroma by
  // first rows, and each band's height is twice its block rows.
  qor::for_row_bands(roi.height / 2, 2 * 12 * int64_t{roi.width}, [&](int first, int end) {
    uint8_t* const planes[3] = {dst[0] + std::ptrdiff_t{2 * first} * dst_step[0],
                                dst[1] + std::ptrdiff_t{first} * dst_step[1],
                                dst[2] + std::ptrdiff_t{first} * dst_step[2]};
    kernels.bgr_to_ycbcr420(src + std::ptrdiff_t{2 * first} * src_step, src_step, planes, dst_step,
                            IppiSize{roi.width, 2 * (end - first)});
  });
  return (roi.width | roi.height) & 1 ? ippStsDoubleSize : ippStsNoErr;
}

// Unlike the forward entry, sizes of 1 pass, and the size check comes before the plane-pointer
// checks.
extern "C" IppStatus ippiYCbCr420ToBGR_8u_P3C4R(const uint8_t* const src[3], const int src_step[3],
                                                uint8_t* dst, int dst_step, IppiSize roi,
                                                uint8_t alpha) {
  if (src == nullptr || src_step == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  if (src[0] == nullptr || src[1] == nullptr || src[2] == nullptr) return ippStsNullPtrErr;
  // Below 2 x 2 nothing is written, yet an odd side still yields ippStsDoubleSize: 1 x 5 writes
  // nothing and returns it.
  if (roi.height >= 2 && roi.width >= 2) {
    const qor::ColourKernels& kernels = qor::family_kernels(qor::kColourKernels);
    qor::for_row_bands(roi.height / 2, 2 * 12 * int64_t{roi.width}, [&](int first, int end) {
      const uint8_t* const planes[3] = {src[0] + std::ptrdiff_t{2 * first} * src_step[0],
                                        src[1] + std::ptrdiff_t{first} * src_step[1],
                                        src[2] + std::ptrdiff_t{first} * src_step[2]};
      kernels.ycbcr420_to_bgr(planes, src_step, dst + std::ptrdiff_t{2 * first} * dst_step,
                              dst_step, IppiSize{roi.width, 2 * (end - first)}, alpha);
    });
  }
  return (roi.width | roi.height) & 1 ? ippStsDoubleSize : ippStsNoErr;
}
