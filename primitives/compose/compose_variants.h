// Kernel types, per-level declarations and the family table of the compositing primitives: the
// alpha composition and the row loops of the frame silhouette and paint. Kernels receive checked
// arguments; for the composition dst is either disjoint from A and B or the same region as one of
// them, so each pixel's inputs are read before it is written.
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"
#include "primitives/core/variants.h"

namespace qor {

// Operation 0..11 (IppiAlphaType) over a region.
using AlphaCompKernel = void(const uint8_t* src_a, int src_a_step, const uint8_t* src_b,
                             int src_b_step, uint8_t* dst, int dst_step, IppiSize roi, int op);
// Sets mask[x] to 255 where pixel x's alpha is above kOpaqueAlpha; other bytes are unchanged.
using SilhouetteKernel = void(const uint8_t* pixels, uint8_t* mask, int width);
// Where soft[x] is not 0, pixel x becomes colour (0x00RRGGBB) with alpha
// (alpha x soft[x]) / 255 in 32-bit signed arithmetic, truncated, its low byte kept; where it
// is 0 the pixel is not changed.
using PaintKernel = void(const uint8_t* soft, uint8_t* pixels, int width, uint32_t colour,
                         int32_t alpha);

// A source pixel counts as opaque when its alpha is above this.
inline constexpr uint8_t kOpaqueAlpha = 50;

namespace ref {
AlphaCompKernel alpha_comp_8u_c4;
SilhouetteKernel silhouette_8u_c4;
PaintKernel paint_8u_c4;
}  // namespace ref
QOR_DECLARE_PER_TARGET(AlphaCompKernel alpha_comp_8u_c4)
QOR_DECLARE_PER_TARGET(SilhouetteKernel silhouette_8u_c4)
QOR_DECLARE_PER_TARGET(PaintKernel paint_8u_c4)

struct ComposeKernels {
  AlphaCompKernel* alpha_comp;
  SilhouetteKernel* silhouette;
  PaintKernel* paint;
};

#define QOR_COMPOSE_KERNELS(ns)                                 \
  ComposeKernels {                                              \
    ns::alpha_comp_8u_c4, ns::silhouette_8u_c4, ns::paint_8u_c4 \
  }
inline constexpr FamilyTable<ComposeKernels> kComposeKernels =
    make_family_table(QOR_COMPOSE_KERNELS(ref), {QOR_FAMILY_LEVELS(QOR_COMPOSE_KERNELS)});

}  // namespace qor
