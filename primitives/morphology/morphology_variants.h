// Kernel types, per-target declarations and the family table of the morphology primitives.
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"
#include "primitives/core/rows3.h"
#include "primitives/core/variants.h"

namespace qor {

// The 3 x 3 rows are Rows3Kernel (primitives/core/rows3.h), run by run_rows3.

#define QOR_MORPH_KERNELS                                                                       \
  void dilate3x3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,   \
                           uint8_t* out, int width);                                            \
  void erode3x3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,    \
                          uint8_t* out, int width);                                             \
  void dilate3x3_row_8u_ac4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,  \
                            uint8_t* out, int width);                                           \
  void erode3x3_row_8u_ac4(const uint8_t* above, const uint8_t* centre, const uint8_t* below,   \
                           uint8_t* out, int width);                                            \
  void gradient3x3_row_8u_c4(const uint8_t* above, const uint8_t* centre, const uint8_t* below, \
                             uint8_t* out, int width);
namespace ref {
QOR_MORPH_KERNELS
}
QOR_DECLARE_PER_TARGET(QOR_MORPH_KERNELS)
#undef QOR_MORPH_KERNELS

// The morphology family's kernels of one level.
struct MorphKernels {
  Rows3Kernel* dilate_c4;
  Rows3Kernel* erode_c4;
  Rows3Kernel* dilate_ac4;
  Rows3Kernel* erode_ac4;
  Rows3Kernel* gradient_c4;  // dilation less erosion, from one read of the window
};
#define QOR_MORPH_SET(ns)                                                      \
  MorphKernels {                                                               \
    ns::dilate3x3_row_8u_c4, ns::erode3x3_row_8u_c4, ns::dilate3x3_row_8u_ac4, \
        ns::erode3x3_row_8u_ac4, ns::gradient3x3_row_8u_c4                     \
  }
inline constexpr FamilyTable<MorphKernels> kMorphKernels =
    make_family_table(QOR_MORPH_SET(ref), {QOR_FAMILY_LEVELS(QOR_MORPH_SET)});
#undef QOR_MORPH_SET

enum class MorphOp { kOpen, kClose, kGradient };

// What a morphology state holds (IppiMorphAdvState wraps it).
struct MorphAdvStateData {
  int max_width = 0;
  IppiSize mask_size{};
  IppiPoint anchor{};
  uint8_t* mask = nullptr;       // row by row, non-zero marks a member
  uint8_t* reflected = nullptr;  // the element turned by half a turn, for the second stage
  bool full3x3 = false;          // every member of a 3 x 3 mask, anchored at its centre
  uint8_t* work = nullptr;       // rings of the streaming path
  int64_t row_bytes = 0;         // bytes of one work row (32-byte multiple)
};

// The two-stage operations with checked arguments and the given level's kernels.
IppStatus morph_adv(MorphOp op, const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                    IppiSize roi, int border, const MorphAdvStateData& state,
                    const MorphKernels& kernels);

}  // namespace qor
