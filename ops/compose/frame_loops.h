// The per-row loops of MakeImageFrame, with processor variants chosen like the primitives':
// the silhouette of the source's opaque pixels, and the paint of the frame colour.
#pragma once

#include <array>
#include <cstdint>

#include "primitives/core/variants.h"

namespace qor {

// A source pixel counts as opaque when its alpha is above this.
inline constexpr uint8_t kOpaqueAlpha = 50;

// Sets mask[x] to 255 where pixel x's alpha is above kOpaqueAlpha; other bytes are unchanged.
using SilhouetteKernel = void(const uint8_t* pixels, uint8_t* mask, int width);
// Where soft[x] is not 0, pixel x becomes colour (0x00RRGGBB) with alpha
// (alpha x soft[x]) / 255 in 32-bit signed arithmetic, truncated, its low byte kept; where it
// is 0 the pixel is not changed.
using PaintKernel = void(const uint8_t* soft, uint8_t* pixels, int width, uint32_t colour,
                         int32_t alpha);

namespace ref {
void silhouette_8u_c4(const uint8_t* pixels, uint8_t* mask, int width);
void paint_8u_c4(const uint8_t* soft, uint8_t* pixels, int width, uint32_t colour, int32_t alpha);
}  // namespace ref
namespace sse41 {
void silhouette_8u_c4(const uint8_t* pixels, uint8_t* mask, int width);
void paint_8u_c4(const uint8_t* soft, uint8_t* pixels, int width, uint32_t colour, int32_t alpha);
}  // namespace sse41
namespace avx2 {
void silhouette_8u_c4(const uint8_t* pixels, uint8_t* mask, int width);
void paint_8u_c4(const uint8_t* soft, uint8_t* pixels, int width, uint32_t colour, int32_t alpha);
}  // namespace avx2

inline constexpr VariantTable<SilhouetteKernel> kSilhouetteVariants =
    make_variant_table<SilhouetteKernel>(ref::silhouette_8u_c4, {{kSse41, sse41::silhouette_8u_c4},
                                                                 {kAvx2, avx2::silhouette_8u_c4}});
inline constexpr VariantTable<PaintKernel> kPaintVariants = make_variant_table<PaintKernel>(
    ref::paint_8u_c4, {{kSse41, sse41::paint_8u_c4}, {kAvx2, avx2::paint_8u_c4}});

// The eight mask bytes for eight opacity bits (bit i: pixel i opaque), for the vector kernels.
constexpr std::array<uint64_t, 256> make_silhouette_bytes() {
  std::array<uint64_t, 256> table{};
  for (int bits = 0; bits < 256; ++bits)
    for (int i = 0; i < 8; ++i)
      if (bits & (1 << i)) table[bits] |= uint64_t{0xFF} << (8 * i);
  return table;
}
inline constexpr std::array<uint64_t, 256> kSilhouetteBytes = make_silhouette_bytes();

}  // namespace qor
