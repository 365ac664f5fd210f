// Edits of device-independent bitmaps: the alpha of a raw 32-bit bitmap, opaque black where a
// mask is transparent, and content changes handed to the image library. No primitives, no log.
#include <cstdint>
#include <cstring>

#include "frame/bitmap_view.h"
#include "frame/export.h"
#include "primitives/bitmap/bitmap.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace {

int32_t read_i32(const void* header, int offset) {
  int32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(header) + offset, 4);
  return value;
}

}  // namespace

extern "C" QOR_EXPORT void DIChangeAlphaWithValue(uint8_t* pixels, const void* header,
                                                  uint8_t alpha) noexcept {
  if (pixels == nullptr || header == nullptr) return;
  const int32_t width = read_i32(header, 4);
  const int32_t height = read_i32(header, 8);
  // A top-down bitmap (negative height) is left alone, and so is one without columns.
  if (height <= 0 || width <= 0) return;
  // Rows of a 32-bit bitmap are width x 4 bytes: ((width x 32 + 31) >> 3) with the low two bits
  // cleared. Taken in 64 bits so that no width overflows it.
  const int64_t stride = ((int64_t{width} * 32 + 31) >> 3) & ~int64_t{3};
  qor::bitmap_set_alpha(pixels, stride, {width, height}, alpha);
}

extern "C" QOR_EXPORT void DIMakeBlackOnTransPixel(void* destination, void* mask) noexcept {
  const qor::BitmapView out(destination);
  const qor::BitmapView in(mask);
  // Both must hold 32-bit pixels and the mask must cover the destination; each walks its rows
  // by its own pitch, so a wider mask is read where its pixels really are.
  if (!out.is_bgra32() || !in.is_bgra32()) return;
  if (in.width() < out.width() || in.height() < out.height()) return;
  qor::bitmap_black_on_transparent(out.bits(), out.pitch(), in.bits(), in.pitch(), out.size());
}

extern "C" QOR_EXPORT int DIChangeContent(void* image, int width, int height, void* data) noexcept {
  // An object without a bitmap first gets a 1 x 1 one; neither result is examined.
  if (ImageGetHeader(image) == nullptr) ImageReset(image, 1, 1, data, 32);
  ImageSetContent(image, width, height, data);
  return 1;
}

extern "C" QOR_EXPORT int DIReset(void* image) noexcept {
  return ImageReset(image, 1, 1, image, 32);
}
