// Pixel edits of the bitmap utilities on 32-bit rows: the alpha byte set, opaque black where a
// mask is transparent, 24-bit rows widened. Regions of roi.width x roi.height pixels, rows `step`
// bytes apart (steps may exceed int); an empty region does nothing. None of them fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/core/ipp_types.h"

namespace qor {

// Byte 3 of every pixel becomes alpha; colour bytes keep their values.
void bitmap_set_alpha(uint8_t* pixels, std::ptrdiff_t step, IppiSize roi, uint8_t alpha);
// A pixel becomes 0xFF000000 (opaque black) where the mask pixel's alpha byte is 0.
void bitmap_black_on_transparent(uint8_t* pixels, std::ptrdiff_t step, const uint8_t* mask,
                                 std::ptrdiff_t mask_step, IppiSize roi);
// One row of `width` blue, green, red triples to blue, green, red, 255 quads.
void bitmap_bgr_to_bgra(const uint8_t* src, uint8_t* dst, int width);
// Its routine at the current level, for a caller that chooses it once and runs it on bands of
// rows on other threads.
using BgrToBgraRow = void(const uint8_t* src, uint8_t* dst, int width);
BgrToBgraRow* bitmap_bgr_to_bgra_row();

}  // namespace qor
