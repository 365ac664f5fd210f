// Kernel types, per-level declarations and the family table of the bitmap utilities' row loops.
// Rows are whole 4-byte pixels (3-byte for the 24-bit source); nothing is read or written
// outside the `width` pixels given. Pixels whose bytes keep their values may be rewritten with
// those same values.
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
SetAlphaKernel set_alpha_8u_c4;
BlackOnTransparentKernel black_on_transparent_8u_c4;
BgrToBgraKernel bgr_to_bgra_8u;
}  // namespace ref
QOR_DECLARE_PER_TARGET(SetAlphaKernel set_alpha_8u_c4)
QOR_DECLARE_PER_TARGET(BlackOnTransparentKernel black_on_transparent_8u_c4)
QOR_DECLARE_PER_TARGET(BgrToBgraKernel bgr_to_bgra_8u)

struct BitmapKernels {
  SetAlphaKernel* set_alpha;
  BlackOnTransparentKernel* black_on_transparent;
  BgrToBgraKernel* bgr_to_bgra;
};

#define QOR_BITMAP_KERNELS(ns)                                              \
  BitmapKernels {                                                           \
    ns::set_alpha_8u_c4, ns::black_on_transparent_8u_c4, ns::bgr_to_bgra_8u \
  }
inline constexpr FamilyTable<BitmapKernels> kBitmapKernels =
    make_family_table(QOR_BITMAP_KERNELS(ref), {QOR_FAMILY_LEVELS(QOR_BITMAP_KERNELS)});

}  // namespace qor
