// Alpha composition, reference: the twelve Porter-Duff rules on 8-bit samples. Products of two
// bytes are scaled by d(p) = (p + (p >> 8) + 1) >> 8, which stands for p / 255 and is exact at
// the ends (d(255 x 255) = 255, d(0) = 0); sat() clamps to 255 only where the rule says so,
// because the other sums cannot exceed 255 for byte inputs.
#include <algorithm>
#include <cstddef>

#include "primitives/compose/compose.h"
#include "primitives/compose/compose_variants.h"
#include "primitives/core/pool.h"

namespace qor::ref {
namespace {

// For example, d(128 x 255) = (32640 + 127 + 1) >> 8 = 128, so a byte multiplied by 255 comes back
// unchanged.
constexpr uint32_t d(uint32_t product) {
  return (product + (product >> 8) + 1) >> 8;
}
constexpr uint32_t sat(uint32_t value) {
  return std::min<uint32_t>(value, 255);
}

// Colour byte of one channel: a and b are A's and B's samples, aa and ab their alphas.
template <int Op>
constexpr uint32_t colour(uint32_t a, uint32_t aa, uint32_t b, uint32_t ab) {
  // The six straight rules first premultiply each colour by its own alpha. For example, Over with
  // a = 200 and aa = 255 gives d(51000) = 200 plus a B term scaled by 0, which is A's colour.
  if constexpr (Op == ippAlphaOver) return d(a * aa) + d(d(b * ab) * (255 - aa));
  if constexpr (Op == ippAlphaIn) return d(d(a * aa) * ab);
  if constexpr (Op == ippAlphaOut) return d(d(a * aa) * (255 - ab));
  if constexpr (Op == ippAlphaATop) return d(d(b * ab) * (255 - aa)) + d(d(a * aa) * ab);
  if constexpr (Op == ippAlphaXor) return d(d(b * ab) * (255 - aa)) + d(d(a * aa) * (255 - ab));
  if constexpr (Op == ippAlphaPlus) return sat(d(a * aa) + d(b * ab));
  // The premultiplied rules take a and b as already scaled, so these colours skip the first
  // product.
  if constexpr (Op == ippAlphaOverPremul) return sat(a + d(b * (255 - aa)));
  if constexpr (Op == ippAlphaInPremul) return d(a * ab);
  if constexpr (Op == ippAlphaOutPremul) return d(a * (255 - ab));
  if constexpr (Op == ippAlphaATopPremul) return sat(d(b * (255 - aa)) + d(a * ab));
  if constexpr (Op == ippAlphaXorPremul) return sat(d(b * (255 - aa)) + d(a * (255 - ab)));
  if constexpr (Op == ippAlphaPlusPremul) return sat(a + b);
  return 0;
}

template <int Op>
constexpr uint32_t alpha(uint32_t aa, uint32_t ab) {
  // For example, aa = 128 and ab = 255 give 128 + d(255 x 127) = 128 + 127 = 255.
  if constexpr (Op == ippAlphaOver || Op == ippAlphaOverPremul) return aa + d(ab * (255 - aa));
  if constexpr (Op == ippAlphaIn || Op == ippAlphaInPremul) return d(ab * aa);
  if constexpr (Op == ippAlphaOut || Op == ippAlphaOutPremul) return d(aa * (255 - ab));
  // Atop keeps B's alpha unchanged, whichever of the two forms is used.
  if constexpr (Op == ippAlphaATop || Op == ippAlphaATopPremul) return ab;
  if constexpr (Op == ippAlphaXor || Op == ippAlphaXorPremul)
    return d(aa * (255 - ab)) + d(ab * (255 - aa));
  if constexpr (Op == ippAlphaPlus || Op == ippAlphaPlusPremul) return sat(aa + ab);
  return 0;
}

// Each pixel is four bytes with alpha in byte 3; each of the three buffers advances by its own
// step per row.
template <int Op>
void compose_rows(const uint8_t* src_a, int src_a_step, const uint8_t* src_b, int src_b_step,
                  uint8_t* dst, int dst_step, IppiSize roi) {
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* a = src_a + std::ptrdiff_t{y} * src_a_step;
    const uint8_t* b = src_b + std::ptrdiff_t{y} * src_b_step;
    uint8_t* out = dst + std::ptrdiff_t{y} * dst_step;
    for (int x = 0; x < 4 * roi.width; x += 4) {
      // All eight inputs are read before the pixel is written: dst may be A or B.
      const uint32_t aa = a[x + 3], ab = b[x + 3];
      const uint32_t c0 = colour<Op>(a[x], aa, b[x], ab);
      const uint32_t c1 = colour<Op>(a[x + 1], aa, b[x + 1], ab);
      const uint32_t c2 = colour<Op>(a[x + 2], aa, b[x + 2], ab);
      out[x] = static_cast<uint8_t>(c0);
      out[x + 1] = static_cast<uint8_t>(c1);
      out[x + 2] = static_cast<uint8_t>(c2);
      // The alpha byte comes from aa and ab, which were read before any byte of this pixel was
      // overwritten.
      out[x + 3] = static_cast<uint8_t>(alpha<Op>(aa, ab));
    }
  }
}

}  // namespace

void alpha_comp_8u_c4(const uint8_t* src_a, int src_a_step, const uint8_t* src_b, int src_b_step,
                      uint8_t* dst, int dst_step, IppiSize roi, int op) {
  using RowsKernel = void(const uint8_t*, int, const uint8_t*, int, uint8_t*, int, IppiSize);
  // op indexes the table without a check here; entry k runs compose_rows<k>, so op picks the rule
  // whose constant equals it.
  static constexpr RowsKernel* kRoutines[12] = {
      compose_rows<0>, compose_rows<1>, compose_rows<2>,  compose_rows<3>,
      compose_rows<4>, compose_rows<5>, compose_rows<6>,  compose_rows<7>,
      compose_rows<8>, compose_rows<9>, compose_rows<10>, compose_rows<11>};
  kRoutines[op](src_a, src_a_step, src_b, src_b_step, dst, dst_step, roi);
}

}  // namespace qor::ref

extern "C" IppStatus ippiAlphaComp_8u_C4R(const uint8_t* src_a, int src_a_step,
                                          const uint8_t* src_b, int src_b_step, uint8_t* dst,
                                          int dst_step, IppiSize roi, int alpha_type) {
  // Checks run in order: pointers, then size, then alpha type. A null pointer with an empty size
  // therefore reports ippStsNullPtrErr.
  if (src_a == nullptr || src_b == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (roi.width <= 0 || roi.height <= 0) return ippStsSizeErr;
  if (alpha_type < ippAlphaOver || alpha_type > ippAlphaPlusPremul) return ippStsAlphaTypeErr;
  const qor::ComposeKernels& kernels = qor::family_kernels(qor::kComposeKernels);
  // The width is widened to 64 bits before multiplying, so a wide row cannot overflow int. Each
  // band [first, end) is composed as its own image whose three pointers start at row first.
  qor::for_row_bands(roi.height, 4 * 4 * int64_t{roi.width}, [&](int first, int end) {
    kernels.alpha_comp(src_a + std::ptrdiff_t{first} * src_a_step, src_a_step,
                       src_b + std::ptrdiff_t{first} * src_b_step, src_b_step,
                       dst + std::ptrdiff_t{first} * dst_step, dst_step,
                       IppiSize{roi.width, end - first}, alpha_type);
  });
  // ippStsNoErr is returned once every band's kernel call has been made.
  return ippStsNoErr;
}
