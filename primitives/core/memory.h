// Aligned blocks and scratch image buffers whose rows start on 64-byte boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

extern "C" {
// A block of at least size bytes on a 64-byte boundary; null for a size below 1 or no memory.
void* ippMallocAligned(int size);
// Releases a block of ippMallocAligned; null does nothing.
void ippFreeAligned(void* block);
// An image of width x height 4-byte (C4) or 1-byte (C1) pixels, rows 64-byte aligned; writes
// the step. Null (and step 0) for a size below 1; null without writing for a null step pointer.
uint8_t* ippiMalloc_8u_C4(int width, int height, int* step);
uint8_t* ippiMalloc_8u_C1(int width, int height, int* step);
// Releases an image of ippiMalloc; null does nothing.
void ippiFree(void* image);
}

namespace qor {

// Owns one ippiMalloc image; empty when allocation failed.
class AlignedImage {
 public:
  AlignedImage() = default;
  static AlignedImage c4(int width, int height) { return AlignedImage(width, height, 4); }
  static AlignedImage c1(int width, int height) { return AlignedImage(width, height, 1); }
  AlignedImage(AlignedImage&& other) noexcept { swap(other); }
  AlignedImage& operator=(AlignedImage&& other) noexcept {
    AlignedImage(std::move(other)).swap(*this);
    return *this;
  }
  AlignedImage(const AlignedImage&) = delete;
  AlignedImage& operator=(const AlignedImage&) = delete;
  ~AlignedImage() { ippiFree(data_); }

  explicit operator bool() const { return data_ != nullptr; }
  uint8_t* data() const { return data_; }
  int step() const { return step_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Pixel (x, y), with the bytes per pixel the image was made with.
  uint8_t* at(int x, int y) const {
    return data_ + static_cast<std::ptrdiff_t>(y) * step_ +
           static_cast<std::ptrdiff_t>(x) * channels_;
  }

 private:
  AlignedImage(int width, int height, int channels)
      : width_(width), height_(height), channels_(channels) {
    data_ = channels == 4 ? ippiMalloc_8u_C4(width, height, &step_)
                          : ippiMalloc_8u_C1(width, height, &step_);
  }
  void swap(AlignedImage& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(step_, other.step_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(channels_, other.channels_);
  }
  uint8_t* data_ = nullptr;
  int step_ = 0;
  int width_ = 0;
  int height_ = 0;
  int channels_ = 4;
};

}  // namespace qor
