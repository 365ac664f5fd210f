// Row loops of the frame layer, every vector level from this one source (compiled once per
// target): the silhouette one mask byte per pixel, the paint one 32-bit lane per pixel; the
// reference for the last pixels (and for frame alphas outside 0..255, whose products do not fit
// the vector rule). Same bytes as ref::.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "primitives/compose/frame_loops_hwy.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "primitives/compose/compose_variants.h"

HWY_BEFORE_NAMESPACE();
namespace qor::HWY_NAMESPACE {
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128  // no copy for one-lane fallbacks
namespace hn = hwy::HWY_NAMESPACE;

using DBytes = hn::ScalableTag<uint8_t>;

void silhouette_8u_c4(const uint8_t* pixels, uint8_t* mask, int width) {
  const DBytes d8;
  const int lanes = static_cast<int>(hn::Lanes(d8));
  // Four vectors of pixels give one vector of their alpha bytes: vector k's alphas go to bytes
  // 4k .. 4k + 3 of each 16-byte part.
  alignas(16) static constexpr uint8_t kAlphaAt[4][16] = {
      {3, 7, 11, 15, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128},
      {128, 128, 128, 128, 3, 7, 11, 15, 128, 128, 128, 128, 128, 128, 128, 128},
      {128, 128, 128, 128, 128, 128, 128, 128, 3, 7, 11, 15, 128, 128, 128, 128},
      {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 3, 7, 11, 15}};
  const auto threshold = hn::Set(d8, kOpaqueAlpha);
  int x = 0;
  for (; x + lanes <= width; x += lanes) {
    auto alpha = hn::Zero(d8);
    for (int k = 0; k < 4; ++k)
      alpha = hn::Or(alpha, hn::TableLookupBytesOr0(hn::LoadU(d8, pixels + 4 * x + k * lanes),
                                                    hn::LoadDup128(d8, kAlphaAt[k])));
    if constexpr (hn::MaxLanes(DBytes()) > 16) {
      // Part p of vector k held pixels (2k + p) x 4 ..: put the groups of four in pixel order.
      const hn::Repartition<uint32_t, DBytes> d32;
      alignas(32) static constexpr int32_t kOrder[8] = {0, 4, 1, 5, 2, 6, 3, 7};
      alpha = hn::BitCast(
          d8, hn::TableLookupLanes(hn::BitCast(d32, alpha), hn::SetTableIndices(d32, kOrder)));
    }
    const auto opaque = hn::VecFromMask(d8, hn::Gt(alpha, threshold));
    hn::StoreU(hn::Or(hn::LoadU(d8, mask + x), opaque), d8, mask + x);
  }
  ref::silhouette_8u_c4(pixels + 4 * x, mask + x, width - x);
}

void paint_8u_c4(const uint8_t* soft, uint8_t* pixels, int width, uint32_t colour, int32_t alpha) {
  const hn::Repartition<uint32_t, DBytes> d32;
  const hn::Rebind<uint8_t, decltype(d32)> d8;  // one soft byte per pixel
  const int lanes = static_cast<int>(hn::Lanes(d32));
  int x = 0;
  if (alpha >= 0 && alpha <= 255) {
    const int vector_width = width - width % lanes;
    const auto colour_bytes = hn::Set(d32, colour & 0xFFFFFF);
    // (alpha x m) / 255 for products up to 65025: (p x 32897) >> 23 is exact there, and
    // m x (alpha x 32897) stays below 2^31.
    const auto scale = hn::Set(d32, static_cast<uint32_t>(alpha) * 32897u);
    for (; x < vector_width; x += lanes) {
      const auto m = hn::PromoteTo(d32, hn::LoadU(d8, soft + x));
      const auto scaled = hn::ShiftRight<23>(hn::Mul(m, scale));
      const auto painted = hn::Or(colour_bytes, hn::ShiftLeft<24>(scaled));
      const auto unpainted = hn::Eq(m, hn::Zero(d32));
      const auto kept = hn::BitCast(d32, hn::LoadU(DBytes(), pixels + 4 * x));
      hn::StoreU(hn::BitCast(DBytes(), hn::IfThenElse(unpainted, kept, painted)), DBytes(),
                 pixels + 4 * x);
    }
  }
  ref::paint_8u_c4(soft + x, pixels + 4 * x, width - x, colour, alpha);
}

#endif
}  // namespace qor::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
