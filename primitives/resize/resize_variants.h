// Kernel types, per-target declarations and the kernel table of the separable resampler. The passes
// work on plans built once per call (tap indices and single-precision weights, `taps` slots per
// output column or row); kernels receive checked arguments and stay inside the rows they are given.
#pragma once

#include <cstdint>

#include "primitives/core/ipp_types.h"
#include "primitives/core/variants.h"

namespace qor {

// Horizontal pass of one 4-channel source row: for each of `columns` output columns i and each
// channel, out[4 i + ch] = single(sum over the column's slots j, in order, of
// double(row[4 index[i taps + j] + ch]) * weight[i taps + j]). The weights are single-precision
// values held as doubles, so that no kernel converts them tap by tap.
using ResizeRowC4Kernel = void(const uint8_t* row, const int32_t* index, const double* weight,
                               int taps, int columns, float* out);
// Vertical pass of one output row over `count` values: acc[v] starts at 0 and takes, tap by tap
// in order, acc[v] + rows[j][v] * weight[j] in single precision; out[v] =
// trunc(double(acc[v]) + 0.5000001) clamped to 0..255. acc is scratch of `count` floats.
using ResizeColumnKernel = void(const float* const* rows, const float* weight, int taps, int count,
                                float* acc, uint8_t* out);

namespace ref {
void resize_row_8u_c4(const uint8_t* row, const int32_t* index, const double* weight, int taps,
                      int columns, float* out);
void resize_column_8u(const float* const* rows, const float* weight, int taps, int count,
                      float* acc, uint8_t* out);
// The horizontal pass with the weights held as singles: the same sums, for plans whose work
// buffer has no room for double weights.
void resize_row_bytes_8u_c4(const uint8_t* row, const int32_t* index, const float* weight, int taps,
                            int columns, float* out);
}  // namespace ref
QOR_DECLARE_PER_TARGET(ResizeRowC4Kernel resize_row_8u_c4)
QOR_DECLARE_PER_TARGET(ResizeColumnKernel resize_column_8u)

// The resampler's passes at one level, chosen once per call.
struct ResizeKernels {
  ResizeRowC4Kernel* row;
  ResizeColumnKernel* column;
};
#define QOR_RESIZE_KERNELS(ns)                 \
  ResizeKernels {                              \
    ns::resize_row_8u_c4, ns::resize_column_8u \
  }
inline constexpr FamilyTable<ResizeKernels> kResizeKernels =
    make_family_table(QOR_RESIZE_KERNELS(ref), {QOR_FAMILY_LEVELS(QOR_RESIZE_KERNELS)});
#undef QOR_RESIZE_KERNELS

// Runs the antialiased (or plain separable) resampler with one level's passes; the entry point
// passes the current level's, the variant test every runnable one's. Statuses as
// ippiResizeScaleShift_8u_C4R.
IppStatus resize_scale_shift_8u_c4(const ResizeKernels& kernels, const uint8_t* src,
                                   IppiSize src_size, int src_step, IppiRect src_roi, uint8_t* dst,
                                   int dst_step, IppiRect dst_roi, double x_factor, double y_factor,
                                   double x_shift, double y_shift, uint32_t interpolation,
                                   uint8_t* buffer);

}  // namespace qor
