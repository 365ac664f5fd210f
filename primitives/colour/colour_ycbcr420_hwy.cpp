// YCbCr 4:2:0 at every vector level from this one source (compiled once per target): 2 x 2
// blocks in 32-bit lanes, the reference finishing the last blocks. Same bytes as ref::.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/colour/colour_ycbcr420_hwy.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/colour/colour_hwy-inl.h"
#include "primitives/colour/colour_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks

namespace {
// Y of one pixel per lane: 6423 b + 16843 r in one pairwise product; 33030 g does not fit a
// 16-bit factor, so 2g meets 16515, beside 64 x 16896 = 1081344, the offset.
HWY_INLINE V32 luma(V32 px) {
  const V32 br = hn::And(px, hn::Set(D32(), 0x00FF00FF));
  const V32 g2 =
      hn::Or(hn::And(hn::ShiftRight<7>(px), hn::Set(D32(), 0x1FE)), hn::Set(D32(), 64 << 16));
  return hn::ShiftRight<16>(
      hn::Add(madd(br, factors(6423, 16843)), madd(g2, factors(16515, 16896))));
}

// The sums of neighbouring lanes of `columns` (lanes 0..L-1) and `next` (L..2L-1), in order:
// the 2 x 2 block sums of L blocks from their column sums.
HWY_INLINE V32 pair_sums(V32 columns, V32 next) {
#if HWY_TARGET == HWY_SSSE3 || HWY_TARGET == HWY_SSE4
  // Highway 1.0.3 has no pairwise add; on 128-bit vectors SSSE3's phaddd is exactly this.
  return V32{_mm_hadd_epi32(columns.raw, next.raw)};
#else
  return hn::Add(hn::ConcatEven(D32(), next, columns), hn::ConcatOdd(D32(), next, columns));
#endif
}
}  // namespace

void bgr_to_ycbcr420_8u_ac4p3(const uint8_t* src, int src_step, uint8_t* const dst[3],
                              const int dst_step[3], IppiSize roi) {
  const int lanes = static_cast<int>(hn::Lanes(D32()));
  const int blocks = roi.width / 2;
  const int vector_blocks = blocks - blocks % (2 * lanes);  // four pixel vectors per row
  const hn::Repartition<uint8_t, D32> d8;
  const hn::Half<decltype(d8)> half;
  const V32 low_bytes = hn::Set(D32(), 0x00FF00FF);
  const V32 green_offset = hn::Set(D32(), 2048 << 16);  // 2048 x 16400 = 33587200, the offset
  const V32 cb_br = factors(28770, -9699), cb_g = factors(-19071, 16400);
  const V32 cr_br = factors(-4653, 28770), cr_g = factors(-24117, 16400);
  for (int j = 0; j < roi.height / 2; ++j) {
    const uint8_t* top = src + std::ptrdiff_t{2 * j} * src_step;
    const uint8_t* bottom = top + src_step;
    uint8_t* y_top = dst[0] + std::ptrdiff_t{2 * j} * dst_step[0];
    uint8_t* y_bottom = y_top + dst_step[0];
    uint8_t* cb = dst[1] + std::ptrdiff_t{j} * dst_step[1];
    uint8_t* cr = dst[2] + std::ptrdiff_t{j} * dst_step[2];
    for (int i = 0; i < vector_blocks; i += 2 * lanes) {
      V32 t[4], b[4];
      for (int k = 0; k < 4; ++k) {
        t[k] = load_pixels(top + 8 * i + 4 * lanes * k);
        b[k] = load_pixels(bottom + 8 * i + 4 * lanes * k);
      }
      hn::StoreU(pack_bytes(luma(t[0]), luma(t[1]), luma(t[2]), luma(t[3])), d8, y_top + 2 * i);
      hn::StoreU(pack_bytes(luma(b[0]), luma(b[1]), luma(b[2]), luma(b[3])), d8, y_bottom + 2 * i);
      V32 u[2], v[2];
      for (int h = 0; h < 2; ++h) {
        const V32* th = t + 2 * h;
        const V32* bh = b + 2 * h;
        // Column sums of b and r in the 16-bit halves of each lane (at most 510 each, no carry
        // between halves), then neighbouring columns: block sums of at most 1020.
        const V32 br = pair_sums(hn::Add(hn::And(th[0], low_bytes), hn::And(bh[0], low_bytes)),
                                 hn::Add(hn::And(th[1], low_bytes), hn::And(bh[1], low_bytes)));
        const V32 g = hn::Or(pair_sums(hn::Add(channel<1>(th[0]), channel<1>(bh[0])),
                                       hn::Add(channel<1>(th[1]), channel<1>(bh[1]))),
                             green_offset);
        // The four-pixel sums carry two extra bits: >> 18 takes the mean.
        u[h] = hn::ShiftRight<18>(hn::Add(madd(br, cb_br), madd(g, cb_g)));
        v[h] = hn::ShiftRight<18>(hn::Add(madd(br, cr_br), madd(g, cr_g)));
      }
      const auto uv = pack_bytes(u[0], u[1], v[0], v[1]);  // Cb in the lower half, Cr above
      hn::StoreU(hn::LowerHalf(half, uv), half, cb + i);
      hn::StoreU(hn::UpperHalf(half, uv), half, cr + i);
    }
  }
  if (vector_blocks < blocks) {
    uint8_t* const planes[3] = {dst[0] + 2 * vector_blocks, dst[1] + vector_blocks,
                                dst[2] + vector_blocks};
    ref::bgr_to_ycbcr420_8u_ac4p3(src + 8 * vector_blocks, src_step, planes, dst_step,
                                  {roi.width - 2 * vector_blocks, roi.height});
  }
}

namespace {
// (luma term + chroma term) >> 16 limited to 0..255.
HWY_INLINE V32 clamp_shift(V32 luma_term, V32 chroma_term) {
  const V32 value = hn::ShiftRight<16>(hn::Add(luma_term, chroma_term));
  return hn::Max(hn::Min(value, hn::Set(D32(), 255)), hn::Zero(D32()));
}
}  // namespace

void ycbcr420_to_bgr_8u_p3c4(const uint8_t* const src[3], const int src_step[3], uint8_t* dst,
                             int dst_step, IppiSize roi, uint8_t alpha) {
  const int lanes = static_cast<int>(hn::Lanes(D32()));
  const hn::Rebind<uint8_t, D32> d8;  // one byte per lane
  const int blocks = roi.width / 2;
  const int vector_blocks = blocks - blocks % lanes;
  const V32 alpha_byte = hn::Set(D32(), static_cast<int32_t>(uint32_t{alpha} << 24));
  const V32 rounding = hn::Set(D32(), 32768);
  const V32 bias = hn::Set(D32(), 128);
  // Each block's chroma term repeated for its two columns: lanes 0..L/2-1 for the first vector
  // of pixels, L/2..L-1 for the second.
  const V32 first_half = hn::ShiftRight<1>(hn::Iota(D32(), 0));
  const auto first_columns = hn::IndicesFromVec(D32(), first_half);
  const auto second_columns =
      hn::IndicesFromVec(D32(), hn::Add(first_half, hn::Set(D32(), lanes / 2)));
  for (int j = 0; j < roi.height / 2; ++j) {
    const uint8_t* cb = src[1] + std::ptrdiff_t{j} * src_step[1];
    const uint8_t* cr = src[2] + std::ptrdiff_t{j} * src_step[2];
    for (int i = 0; i < vector_blocks; i += lanes) {
      const V32 u = hn::Sub(hn::PromoteTo(D32(), hn::LoadU(d8, cb + i)), bias);
      const V32 v = hn::Sub(hn::PromoteTo(D32(), hn::LoadU(d8, cr + i)), bias);
      // Chroma terms of the blocks, rounding included; exact in 32 bits.
      const V32 to_blue = hn::Add(hn::Mul(u, hn::Set(D32(), 132186)), rounding);
      const V32 to_green =
          hn::Add(hn::Add(hn::Mul(v, hn::Set(D32(), -53281)), hn::Mul(u, hn::Set(D32(), -25690))),
                  rounding);
      const V32 to_red = hn::Add(hn::Mul(v, hn::Set(D32(), 104595)), rounding);
      const V32 blue[2] = {hn::TableLookupLanes(to_blue, first_columns),
                           hn::TableLookupLanes(to_blue, second_columns)};
      const V32 green[2] = {hn::TableLookupLanes(to_green, first_columns),
                            hn::TableLookupLanes(to_green, second_columns)};
      const V32 red[2] = {hn::TableLookupLanes(to_red, first_columns),
                          hn::TableLookupLanes(to_red, second_columns)};
      for (int row = 2 * j; row < 2 * j + 2; ++row) {
        const uint8_t* y = src[0] + std::ptrdiff_t{row} * src_step[0] + 2 * i;
        uint8_t* out = dst + std::ptrdiff_t{row} * dst_step + 8 * i;
        for (int h = 0; h < 2; ++h) {
          const V32 luma_term = hn::Mul(
              hn::Sub(hn::PromoteTo(D32(), hn::LoadU(d8, y + lanes * h)), hn::Set(D32(), 16)),
              hn::Set(D32(), 76284));
          const V32 pixels =
              hn::Or(hn::Or(clamp_shift(luma_term, blue[h]),
                            hn::ShiftLeft<8>(clamp_shift(luma_term, green[h]))),
                     hn::Or(hn::ShiftLeft<16>(clamp_shift(luma_term, red[h])), alpha_byte));
          store_pixels(out + 4 * lanes * h, pixels);
        }
      }
    }
  }
  if (vector_blocks < blocks) {
    const uint8_t* const planes[3] = {src[0] + 2 * vector_blocks, src[1] + vector_blocks,
                                      src[2] + vector_blocks};
    ref::ycbcr420_to_bgr_8u_p3c4(planes, src_step, dst + 8 * vector_blocks, dst_step,
                                 {roi.width - 2 * vector_blocks, roi.height}, alpha);
  }
}

#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
