// The gamma table and the table remap of bytes 0, 1, 2 (the gamma primitive and the histogram
// operations), in reference form.
#include <cstddef>

#include "primitives/core/pool.h"
#include "primitives/tone/tone.h"
#include "primitives/tone/tone_variants.h"

namespace qor {

// Entry i: L = i / 255; V = 4.5 L below L = 0.018, else 1.099 L^0.45 - 0.099; 255 V rounded to
// the nearest integer, except entry 1 (4.5 by the formula), which is 4.
// clang-format off
const uint8_t kGammaTable[256] = {
      0,   4,   9,  14,  18,  23,  27,  30,  34,  37,  40,  43,  46,  48,  51,  53,
     55,  58,  60,  62,  64,  66,  68,  70,  72,  73,  75,  77,  78,  80,  82,  83,
     85,  86,  88,  89,  91,  92,  94,  95,  97,  98,  99, 101, 102, 103, 104, 106,
    107, 108, 109, 111, 112, 113, 114, 115, 116, 118, 119, 120, 121, 122, 123, 124,
    125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140,
    141, 142, 143, 144, 145, 146, 147, 147, 148, 149, 150, 151, 152, 153, 154, 154,
    155, 156, 157, 158, 159, 159, 160, 161, 162, 163, 164, 164, 165, 166, 167, 168,
    168, 169, 170, 171, 171, 172, 173, 174, 174, 175, 176, 177, 177, 178, 179, 180,
    180, 181, 182, 182, 183, 184, 185, 185, 186, 187, 187, 188, 189, 189, 190, 191,
    191, 192, 193, 193, 194, 195, 195, 196, 197, 197, 198, 199, 199, 200, 201, 201,
    202, 203, 203, 204, 205, 205, 206, 206, 207, 208, 208, 209, 209, 210, 211, 211,
    212, 213, 213, 214, 214, 215, 216, 216, 217, 217, 218, 218, 219, 220, 220, 221,
    221, 222, 223, 223, 224, 224, 225, 225, 226, 227, 227, 228, 228, 229, 229, 230,
    230, 231, 232, 232, 233, 233, 234, 234, 235, 235, 236, 236, 237, 238, 238, 239,
    239, 240, 240, 241, 241, 242, 242, 243, 243, 244, 244, 245, 245, 246, 246, 247,
    247, 248, 248, 249, 249, 250, 251, 251, 252, 252, 253, 253, 254, 254, 255, 255,
};
// clang-format on

namespace ref {

// Walks the region row by row, finding each row from its own step through a ptrdiff_t product so
// that y x step cannot overflow int. With kKeepDestination, byte 3 of each destination pixel is
// never written; the vector loops fall back to this for their tail columns.
void remap_colour_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                         const uint8_t table[256], AlphaSource alpha) {
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* in = src + std::ptrdiff_t{y} * src_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < roi.width; ++x) {
      const uint8_t* px = in + 4 * x;
      const uint8_t a = px[3];  // read before writing: src may be dst
      out[4 * x + 0] = table[px[0]];
      out[4 * x + 1] = table[px[1]];
      out[4 * x + 2] = table[px[2]];
      // Done in place with kKeepDestination, byte 3 still holds the source's alpha, since source
      // and destination are the same bytes.
      if (alpha == AlphaSource::kCopySource) out[4 * x + 3] = a;
    }
  }
}

}  // namespace ref

// Picks the tone kernels of the current level once per call. for_region_bands then splits the
// region into bands and runs the kernel on each one with the caller's steps. The per-row figure 2
// x 4 x width is worked out in 64 bits, so very wide rows cannot overflow int.
void remap_colour_8u_ac4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize roi,
                         const uint8_t table[256], AlphaSource alpha) {
  const ToneKernels& kernels = family_kernels(kToneKernels);
  // The lambda captures table and alpha by reference; they stay valid because for_region_bands
  // returns before this function does.
  for_region_bands(src, src_step, dst, dst_step, roi, 2 * 4 * int64_t{roi.width},
                   [&](const uint8_t* in, uint8_t* out, IppiSize band) {
                     kernels.remap_colour(in, src_step, out, dst_step, band, table, alpha);
                   });
}

}  // namespace qor

// The checks run in a fixed order: null pointers, then size, then steps. A null pointer with an
// empty region therefore reports ippStsNullPtrErr. A step of zero or below is rejected, but steps
// are not compared with the row width. Every failing call returns before writing anything.
extern "C" IppStatus ippiGammaFwd_8u_AC4R(const uint8_t* src, int src_step, uint8_t* dst,
                                          int dst_step, IppiSize roi) {
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  if (src_step < 1 || dst_step < 1) return ippStsStepErr;
  // Always keeps byte 3 of the destination, as the header promises for this primitive.
  qor::remap_colour_8u_ac4(src, src_step, dst, dst_step, roi, qor::kGammaTable,
                           qor::AlphaSource::kKeepDestination);
  return ippStsNoErr;
}
