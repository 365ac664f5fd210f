// ConvertImgTo32B: a new 32-bit image object from one of 1, 4, 8, 16, 24 or 32 bits per pixel,
// palettes expanded, the width cut to a multiple of 4, rows kept in memory order.
#include <cstdint>
#include <cstring>

#include "frame/bitmap_view.h"
#include "frame/export.h"
#include "primitives/bitmap/bitmap.h"
#include "primitives/core/pool.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace {

constexpr int kInfoHeaderBytes = 40;

void put_entry(uint8_t* pixel, const uint8_t* colour_table, unsigned index) {
  const uint8_t* entry = colour_table + 4 * index;
  pixel[0] = entry[0];
  pixel[1] = entry[1];
  pixel[2] = entry[2];
  pixel[3] = 255;
}

// One row of `width` palette indices of `depth` bits, the most significant bits the leftmost
// pixel. Every pixel is converted, the last ones of a 1-bit row included.
void expand_palette_row(const uint8_t* src, uint8_t* dst, int width, int depth,
                        const uint8_t* colour_table) {
  if (depth == 8) {
    for (int x = 0; x < width; ++x)
      put_entry(dst + 4 * x, colour_table, src[x]);
  } else if (depth == 4) {
    for (int x = 0; x < width; ++x)
      put_entry(dst + 4 * x, colour_table, (src[x >> 1] >> (x & 1 ? 0 : 4)) & 0x0F);
  } else {
    for (int x = 0; x < width; ++x)
      put_entry(dst + 4 * x, colour_table, (src[x >> 3] >> (7 - (x & 7))) & 1);
  }
}

// One row of `width` pixels of `bytes_per_pixel` bytes (1 to 4). Bytes 0 to 2 of each result
// come from the source pixel and, for pixels of fewer than three bytes, the bytes that follow
// it; byte 3 is the pixel's fourth byte or 255. `readable` is how many bytes lie between the
// row's start and the end of the source buffer: a following byte beyond it counts as 0 (the
// last pixel of a 16-bit bitmap without row padding).
void widen_row(const uint8_t* src, uint8_t* dst, int width, int bytes_per_pixel, int64_t readable,
               qor::BgrToBgraRow* bgr_to_bgra) {
  if (bytes_per_pixel == 4) {
    std::memcpy(dst, src, static_cast<std::size_t>(width) * 4);
    return;
  }
  if (bytes_per_pixel == 3) {
    bgr_to_bgra(src, dst, width);
    return;
  }
  for (int x = 0; x < width; ++x) {
    const int64_t first = int64_t{bytes_per_pixel} * x;
    for (int k = 0; k < 3; ++k)
      dst[4 * x + k] = first + k < readable ? src[first + k] : 0;
    dst[4 * x + 3] = 255;
  }
}

}  // namespace

extern "C" QOR_EXPORT void* ConvertImgTo32B(void* source) noexcept {
  const qor::BitmapView in(source);
  if (!in.has_pixels()) return nullptr;
  const auto* header = static_cast<const uint8_t*>(ImageGetHeader(source));
  if (header == nullptr) return nullptr;
  uint16_t depth;
  std::memcpy(&depth, header + 14, 2);
  // Pixels wider than 32 bits would not fit the 4-byte result: refused.
  if (depth > 32 || in.bit_count() > 32) return nullptr;
  // The header's depth chooses the conversion, so a depth that reads the rows (a palette depth,
  // or 9 bits and more) must be the object's own: a header edited to another depth would size
  // the reads by a buffer or colour table the object does not have.
  const bool reads_rows = depth == 1 || depth == 4 || depth == 8 || depth >= 9;
  if (reads_rows && depth != in.bit_count()) return nullptr;

  const int width4 = in.width() - in.width() % 4;
  qor::TempObject result;
  ImageAllocate(result.get(), width4, in.height(), 32);
  const qor::BitmapView out(result.get());
  if (!out.has_pixels()) return result.release();

  const uint8_t* colour_table = header + kInfoHeaderBytes;
  const int64_t source_bytes = int64_t{in.pitch()} * in.height();
  qor::BgrToBgraRow* const bgr_to_bgra = qor::bitmap_bgr_to_bgra_row();
  qor::for_row_bands(in.height(), 8 * int64_t{width4}, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const uint8_t* src = in.row(y);
      uint8_t* dst = out.row(y);
      if (depth == 1 || depth == 4 || depth == 8) {
        expand_palette_row(src, dst, width4, depth, colour_table);
      } else if (depth >= 9) {
        widen_row(src, dst, width4, in.bit_count() / 8, source_bytes - int64_t{in.pitch()} * y,
                  bgr_to_bgra);
      }
      // Other depths up to 8 are not converted: the object is returned as allocated.
    }
  });
  return result.release();
}
