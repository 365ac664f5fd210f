// Placement of the two halves of HarfMergeImage, and the warp that draws one.
#pragma once

namespace qor {

// The quadrangle (top-left, top-right, bottom-right, bottom-left) that fits an image of
// width x height into half `half` (0 left, 1 right) of a destination, keeping its aspect ratio,
// centred in that half; computed in single precision.
void half_quadrangle(int destination_width, int destination_height, int width, int height, int half,
                     double quad[4][2]);

// ImageWarpAffineQuad of the whole source onto the quadrangle of the destination; its result.
int warp_into_quadrangle(void* destination, void* source, const double quad[4][2]);

}  // namespace qor
