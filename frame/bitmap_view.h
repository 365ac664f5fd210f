// A read of a ZQ_Bitmap object's geometry and pixel pointer, taken once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/core/ipp_types.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qor {

class BitmapView {
 public:
  BitmapView() = default;
  explicit BitmapView(void* object) : object_(object) {
    if (object_ == nullptr) return;
    bits_ = static_cast<uint8_t*>(ImageGetBits(object_));
    pitch_ = ImageGetPitch(object_);
    width_ = ImageGetWidth(object_);
    height_ = ImageGetHeight(object_);
    bit_count_ = ImageGetBitCount(object_);
  }

  void* object() const { return object_; }
  uint8_t* bits() const { return bits_; }
  int pitch() const { return pitch_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int bit_count() const { return bit_count_; }
  IppiSize size() const { return {width_, height_}; }
  IppiRect rect() const { return {0, 0, width_, height_}; }

  bool has_pixels() const { return object_ != nullptr && bits_ != nullptr; }
  // The common check of the exports: an object with pixels at 32 bits per pixel.
  bool is_bgra32() const { return has_pixels() && bit_count_ == 32; }

  // Memory row r (rows are reached only as bits + r x pitch).
  uint8_t* row(int r) const { return bits_ + static_cast<std::ptrdiff_t>(r) * pitch_; }
  uint8_t* at(int x, int y) const { return row(y) + static_cast<std::ptrdiff_t>(x) * 4; }

 private:
  void* object_ = nullptr;
  uint8_t* bits_ = nullptr;
  int pitch_ = 0;
  int width_ = 0;
  int height_ = 0;
  int bit_count_ = 0;
};

// Re-makes the object's bitmap at width x height, 32 bits per pixel, and reads it back. The
// result has no pixels when allocation failed.
inline BitmapView allocate_bgra32(void* object, int width, int height) {
  if (object == nullptr) return {};
  ImageAllocate(object, width, height, 32);
  return BitmapView(object);
}

// An image object created for one call and destroyed with the scope.
class TempObject {
 public:
  TempObject() : object_(ImageCreate()) {}
  TempObject(const TempObject&) = delete;
  TempObject& operator=(const TempObject&) = delete;
  ~TempObject() { ImageDestroy(object_); }
  void* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Hands the object to the caller; the scope no longer destroys it.
  void* release() {
    void* object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  void* object_;
};

}  // namespace qor
