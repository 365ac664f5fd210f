// The separable resampler fed one source row at a time, for a decoder that never holds the whole
// picture: the rows of a bottom-up image arrive from the top of the picture (its last memory row
// first), and each output row leaves as soon as the rows it reads are in, with the bytes
// ippiResizeScaleShift_8u_C4R gives for the whole image resized onto the whole destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "primitives/core/ipp_types.h"
#include "primitives/resize/resize_variants.h"

namespace qor::resize {

class RowStream {
 public:
  // Plans the resize of a src image onto all of a dst image with the factors dst / src and no
  // shift by the linear kernel, antialiased or not, through one level's passes, for source rows
  // pushed at most max_batch at a time. False, planning nothing, for another mode or flag, a plan
  // the resampler's queried work buffer would refuse, or taps a ring of rows cannot follow; the
  // whole-image resampler then applies.
  bool plan(const ResizeKernels& kernels, IppiSize src, IppiSize dst, uint32_t interpolation,
            int max_batch = 1);

  // Takes the next `count` source rows (4 x src width bytes each, `step` bytes apart; memory row
  // src height - 1 first, row 0 last), at most the planned batch, filtering them in bands on the
  // pool, and hands each output row they complete to write(const uint8_t* row), memory row
  // dst height - 1 first, on the calling thread. False as soon as write returns false, or when
  // the rows are more than the batch or than the source rows still to come.
  template <typename Write>
  bool push(const uint8_t* rows, std::ptrdiff_t step, int count, Write&& write) {
    if (count < 1 || count > max_batch_ || count > next_source_ + 1) return false;
    take(rows, step, count);
    while (next_output_ >= 0 && low_tap_[next_output_] > next_source_) {
      emit();
      if (!write(static_cast<const uint8_t*>(out_row_.data()))) return false;
    }
    return true;
  }

  // Whether every output alpha is 255 when every source alpha is: the alpha lane of a filtered
  // row of an opaque source is the same in every row, so this needs no source row.
  bool keeps_opaque() const;

 private:
  // Filters each of the rows an output row reads into the ring.
  void take(const uint8_t* rows, std::ptrdiff_t step, int count);
  void emit();  // the next output row into out_row_

  ResizeKernels kernels_{};
  int src_width_ = 0, dst_width_ = 0;
  int tx_ = 0, ty_ = 0, ring_ = 0, max_batch_ = 1;
  std::vector<int32_t> x_index_, y_index_;
  std::vector<double> x_weight_;
  std::vector<float> y_weight_;
  std::vector<int32_t> low_tap_;  // per output row, its lowest source row
  std::vector<uint8_t> needed_;   // per source row, whether an output row reads it
  std::vector<float> ring_rows_, acc_;
  std::vector<const float*> window_;
  std::vector<uint8_t> out_row_;
  int next_source_ = -1, next_output_ = -1;
};

}  // namespace qor::resize
