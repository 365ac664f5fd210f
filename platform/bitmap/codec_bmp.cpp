// BMP, our own small codec. Reads uncompressed (BI_RGB) files of 1, 4, 8, 16 (5-5-5), 24 and
// 32 bits per pixel with a 40-byte or later info header, bottom-up or top-down, into BGRA. Every
// size is checked against the file's length before a byte of pixels is read: the colour table
// must lie between the header and the pixels, and all rows must lie inside the file. Palette
// indices past the table give opaque black. A 32-bit file keeps its fourth byte as alpha unless
// every pixel has 0 there (the byte is "reserved" to most writers), then alpha is 255.
// Writes the bitmap as it is held: file header, 40-byte info header, colour table, rows.
#include <cstring>
#include <memory>
#include <new>

#include "platform/bitmap/dib.h"

namespace zq {
namespace {

constexpr int kFileHeaderBytes = 14;

uint32_t get_u16(const uint8_t* p) {
  return p[0] | (p[1] << 8);
}
uint32_t get_u32(const uint8_t* p) {
  return get_u16(p) | (get_u16(p + 2) << 16);
}
void put_u16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
  put_u16(p, v);
  put_u16(p + 2, v >> 16);
}

bool read_at(std::FILE* file, int64_t offset, void* buffer, size_t bytes) {
  return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
         std::fread(buffer, 1, bytes, file) == bytes;
}

uint8_t expand5(uint32_t v) {
  return static_cast<uint8_t>((v << 3) | (v >> 2));
}

// One file row of `width` pixels at `bpp` into BGRA.
void convert_row(const uint8_t* in, int width, int bpp, const uint32_t* palette, uint8_t* out) {
  for (int x = 0; x < width; ++x, out += 4) {
    uint32_t pixel = 0;
    switch (bpp) {
      case 1:
        pixel = palette[(in[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      case 4:
        pixel = palette[(in[x >> 1] >> (x & 1 ? 0 : 4)) & 15];
        break;
      case 8:
        pixel = palette[in[x]];
        break;
      case 16: {
        const uint32_t v = get_u16(in + 2 * x);
        pixel =
            0xFF000000u | expand5(v >> 10 & 31) << 16 | expand5(v >> 5 & 31) << 8 | expand5(v & 31);
        break;
      }
      case 24:
        pixel = 0xFF000000u | get_u16(in + 3 * x) | uint32_t{in[3 * x + 2]} << 16;
        break;
      default:
        pixel = get_u32(in + 4 * x);
        break;
    }
    put_u32(out, pixel);
  }
}

}  // namespace

bool decode_bmp(std::FILE* file, Dib& out) noexcept {
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const int64_t file_bytes = std::ftell(file);
  uint8_t head[kFileHeaderBytes + 40];
  if (file_bytes < static_cast<int64_t>(sizeof head) || !read_at(file, 0, head, sizeof head))
    return false;
  const uint8_t* info = head + kFileHeaderBytes;
  const int64_t pixel_offset = get_u32(head + 10);
  const int64_t info_bytes = get_u32(info);
  const int32_t width = static_cast<int32_t>(get_u32(info + 4));
  const int32_t signed_height = static_cast<int32_t>(get_u32(info + 8));
  const uint32_t planes = get_u16(info + 12);
  const int bpp = static_cast<int>(get_u16(info + 14));
  const uint32_t compression = get_u32(info + 16);
  const uint32_t colours_used = get_u32(info + 32);

  if (head[0] != 'B' || head[1] != 'M') return false;
  if (info_bytes < 40 || info_bytes > 124 || planes != 1 || compression != 0) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (width <= 0 || signed_height == 0 || signed_height == INT32_MIN) return false;
  const bool top_down = signed_height < 0;
  const int height = top_down ? -signed_height : signed_height;
  if (int64_t{width} * height > kMaxDecodedPixels) return false;

  // Colour table: between the info header and the pixels.
  uint32_t palette[256];
  for (uint32_t& entry : palette)
    entry = 0xFF000000u;
  const int64_t table_offset = kFileHeaderBytes + info_bytes;
  if (bpp <= 8) {
    const int64_t entries = colours_used != 0 ? colours_used : int64_t{1} << bpp;
    if (entries > (int64_t{1} << bpp) || table_offset + 4 * entries > pixel_offset) return false;
    uint8_t table[4 * 256];
    if (!read_at(file, table_offset, table, static_cast<size_t>(4 * entries))) return false;
    for (int i = 0; i < entries; ++i)
      palette[i] = 0xFF000000u | (get_u32(table + 4 * i) & 0xFFFFFF);
  } else if (table_offset > pixel_offset) {
    return false;
  }

  const int64_t pitch = (int64_t{width} * bpp + 31) / 32 * 4;
  if (pixel_offset + pitch * height > file_bytes) return false;
  std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(pitch)]);
  if (row == nullptr || !dib_make(out, width, height, 32)) return false;
  if (std::fseek(file, static_cast<long>(pixel_offset), SEEK_SET) != 0) return false;
  bool any_alpha = false;
  for (int r = 0; r < height; ++r) {
    if (std::fread(row.get(), 1, static_cast<size_t>(pitch), file) != static_cast<size_t>(pitch))
      return false;
    uint8_t* dst = out.row(top_down ? height - 1 - r : r);
    convert_row(row.get(), width, bpp, palette, dst);
    if (bpp == 32)
      for (int x = 0; x < width && !any_alpha; ++x)
        any_alpha = dst[4 * x + 3] != 0;
  }
  if (bpp == 32 && !any_alpha)
    for (int r = 0; r < height; ++r)
      for (int x = 0; x < width; ++x)
        out.row(r)[4 * x + 3] = 255;
  return true;
}

bool encode_bmp(std::FILE* file, const Dib& dib) noexcept {
  if (dib.bits == nullptr) return false;
  const int table_bytes = header_bytes(dib.bpp) - kInfoHeaderBytes;
  const uint32_t pixel_bytes = static_cast<uint32_t>(dib.pitch) * static_cast<uint32_t>(dib.height);
  const uint32_t offset = kFileHeaderBytes + kInfoHeaderBytes + table_bytes;
  uint8_t head[kFileHeaderBytes + kInfoHeaderBytes] = {'B', 'M'};
  put_u32(head + 2, offset + pixel_bytes);
  put_u32(head + 10, offset);
  // The info header is written from the object's own fields; the host may have edited the
  // colour table, which is written as it now stands.
  uint8_t* info = head + kFileHeaderBytes;
  put_u32(info + 0, kInfoHeaderBytes);
  put_u32(info + 4, static_cast<uint32_t>(dib.width));
  put_u32(info + 8, static_cast<uint32_t>(dib.height));
  put_u16(info + 12, 1);
  put_u16(info + 14, static_cast<uint32_t>(dib.bpp));
  put_u32(info + 20, pixel_bytes);
  const size_t rows = static_cast<size_t>(dib.height);
  return std::fwrite(head, 1, sizeof head, file) == sizeof head &&
         std::fwrite(dib.block + kInfoHeaderBytes, 1, table_bytes, file) ==
             static_cast<size_t>(table_bytes) &&
         std::fwrite(dib.bits, static_cast<size_t>(dib.pitch), rows, file) == rows;
}

}  // namespace zq
