// Kernel types, per-target declarations and the family table of the copy and border primitives.
// Kernels receive checked arguments; src and dst never overlap.
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"
#include "primitives/core/variants.h"

namespace qor {

using CopyKernel = void(const uint8_t* src, int src_step, uint8_t* dst, int dst_step,
                        IppiSize size);
// Fills `count` pixels at dst with the 4-byte value.
using FillKernel = void(uint8_t* dst, int count, uint32_t value);

namespace ref {
void copy_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize size);
void fill_8u_c4(uint8_t* dst, int count, uint32_t value);
}  // namespace ref
#if QOR_X86
namespace sse2 {
void copy_8u_c4(const uint8_t* src, int src_step, uint8_t* dst, int dst_step, IppiSize size);
void fill_8u_c4(uint8_t* dst, int count, uint32_t value);
}  // namespace sse2
#endif
QOR_DECLARE_PER_TARGET(CopyKernel copy_8u_c4)
QOR_DECLARE_PER_TARGET(FillKernel fill_8u_c4)

// The border family's kernels of one level; the border copies are built on them.
struct BorderKernels {
  CopyKernel* copy;
  FillKernel* fill;
};
#define QOR_BORDER_SET(ns)         \
  BorderKernels {                  \
    ns::copy_8u_c4, ns::fill_8u_c4 \
  }
// SSE2 is every x86-64's baseline; its kernels take the first level above the reference.
#if QOR_X86
inline constexpr FamilyTable<BorderKernels> kBorderKernels = make_family_table(
    QOR_BORDER_SET(ref), {{kSse3, QOR_BORDER_SET(sse2)}, QOR_FAMILY_LEVELS(QOR_BORDER_SET)});
#else
inline constexpr FamilyTable<BorderKernels> kBorderKernels =
    make_family_table(QOR_BORDER_SET(ref), {QOR_FAMILY_LEVELS(QOR_BORDER_SET)});
#endif
#undef QOR_BORDER_SET

// Copies above this many bytes bypass the cache (non-temporal stores and a fence).
inline constexpr std::int64_t kStreamingCopyBytes = 1048576;

// src placed at (left, top) of dst, the margins repeating the nearest edge pixel; sizes checked.
void replicate_border(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst,
                      int dst_step, IppiSize dst_size, int top, int left,
                      const BorderKernels& kernels);
// The same with the source region already at (left, top) of the image.
void replicate_border_in_place(uint8_t* image, int step, IppiSize src_size, IppiSize dst_size,
                               int top, int left, const BorderKernels& kernels);
// src placed at (left, top) of dst, the margins filled with the 4-byte value; sizes checked.
void const_border(const uint8_t* src, int src_step, IppiSize src_size, uint8_t* dst, int dst_step,
                  IppiSize dst_size, int top, int left, uint32_t value,
                  const BorderKernels& kernels);

}  // namespace qor
