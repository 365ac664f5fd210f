// The separable resampler fed one source row at a time, for a decoder that never holds the whole
// picture: the rows of a bottom-up image arrive from the top of the picture (its last memory row
// first), and each output row leaves as soon as the rows it reads are in, with the bytes
// ippiResizeScaleShift_8u_C4R gives for the whole image resized onto the whole destination.
#pragma once

#include <cstdint>
#include <vector>

#include "primitives/core/ipp_types.h"
#include "primitives/resize/resize_variants.h"

namespace qor::resize {

class RowStream {
 public:
  // Plans the resize of a src image onto all of a dst image with the factors dst / src and no
  // shift by the linear kernel, antialiased or not, through one level's passes. False, planning
  // nothing, for another mode or flag, a plan the resampler's queried work buffer would refuse,
  // or taps a ring of rows cannot follow; the whole-image resampler then applies.
  bool plan(const ResizeKernels& kernels, IppiSize src, IppiSize dst, uint32_t interpolation);

  // Takes the next source row (4 x src width bytes; memory row src height - 1 first, row 0 last)
  // and hands each output row it completes to write(const uint8_t* row), memory row dst height - 1
  // first. False as soon as write returns false, or when every source row is already in.
  template <typename Write>
  bool push(const uint8_t* row, Write&& write) {
    if (next_source_ < 0) return false;
    take(row);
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
  void take(const uint8_t* row);  // filters the row into the ring if an output row reads it
  void emit();                    // the next output row into out_row_

  ResizeKernels kernels_{};
  int src_width_ = 0, dst_width_ = 0;
  int tx_ = 0, ty_ = 0, ring_ = 0;
  std::vector<int32_t> x_index_, y_index_;
  std::vector<double> x_weight_;
  std::vector<float> y_weight_;
  std::vector<int32_t> low_tap_;  // per output row, its lowest source row
  std::vector<uint8_t> needed_;   // per source row, whether an output row reads it
  std::vector<int32_t> held_;     // per ring slot, the source row it holds filtered (-1: none)
  std::vector<float> ring_rows_, acc_;
  std::vector<const float*> window_;
  std::vector<uint8_t> out_row_;
  int next_source_ = -1, next_output_ = -1;
};

}  // namespace qor::resize
