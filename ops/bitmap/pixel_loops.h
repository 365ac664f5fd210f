// The per-row loops of the bitmap utilities, with processor variants chosen like the
// primitives'. Rows are whole 4-byte pixels (3-byte for the 24-bit source); nothing is read or
// written outside the `width` pixels given.
#pragma once

#include <cstdint>

#include "primitives/core/variants.h"

namespace qor {

// Sets byte 3 of each of `width` pixels to alpha; colour bytes keep their values.
using SetAlphaKernel = void(uint8_t* row, int width, uint8_t alpha);
// Makes a pixel 0xFF000000 where the mask pixel's alpha byte is 0; other pixels are unchanged.
using BlackOnTransparentKernel = void(uint8_t* dst, const uint8_t* mask, int width);
// Blue, green, red triples to blue, green, red, 255 quads.
using BgrToBgraKernel = void(const uint8_t* src, uint8_t* dst, int width);

namespace ref {
void set_alpha_8u_c4(uint8_t* row, int width, uint8_t alpha);
void black_on_transparent_8u_c4(uint8_t* dst, const uint8_t* mask, int width);
void bgr_to_bgra_8u(const uint8_t* src, uint8_t* dst, int width);
}  // namespace ref
namespace sse41 {
void set_alpha_8u_c4(uint8_t* row, int width, uint8_t alpha);
void black_on_transparent_8u_c4(uint8_t* dst, const uint8_t* mask, int width);
void bgr_to_bgra_8u(const uint8_t* src, uint8_t* dst, int width);
}  // namespace sse41
namespace avx2 {
void set_alpha_8u_c4(uint8_t* row, int width, uint8_t alpha);
void black_on_transparent_8u_c4(uint8_t* dst, const uint8_t* mask, int width);
void bgr_to_bgra_8u(const uint8_t* src, uint8_t* dst, int width);
}  // namespace avx2

inline constexpr VariantTable<SetAlphaKernel> kSetAlphaVariants =
    make_variant_table<SetAlphaKernel>(
        ref::set_alpha_8u_c4, {{kSse41, sse41::set_alpha_8u_c4}, {kAvx2, avx2::set_alpha_8u_c4}});
inline constexpr VariantTable<BlackOnTransparentKernel> kBlackOnTransparentVariants =
    make_variant_table<BlackOnTransparentKernel>(
        ref::black_on_transparent_8u_c4,
        {{kSse41, sse41::black_on_transparent_8u_c4}, {kAvx2, avx2::black_on_transparent_8u_c4}});
inline constexpr VariantTable<BgrToBgraKernel> kBgrToBgraVariants =
    make_variant_table<BgrToBgraKernel>(
        ref::bgr_to_bgra_8u, {{kSse41, sse41::bgr_to_bgra_8u}, {kAvx2, avx2::bgr_to_bgra_8u}});

}  // namespace qor
