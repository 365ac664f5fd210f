// BMP, our own small codec. Reads 1, 4, 8, 16, 24 and 32 bits per pixel into BGRA: uncompressed
// (BI_RGB), run-length encoded 4- and 8-bit (BI_RLE4, BI_RLE8) and 16/32-bit colour masks
// (BI_BITFIELDS, BI_ALPHABITFIELDS), with the OS/2 1.x 12-byte header or a 40-byte or later
// info header, bottom-up or top-down. Every size is checked against the file's length before a
// byte of pixels is read: the colour table and masks must lie between the header and the pixels,
// and all uncompressed rows inside the file; run-length data is read from the file as it stands
// and never writes outside the picture. Palette indices past the table give opaque black.
// Memory: an uncompressed picture must lie whole in the file; a run-length picture may be no
// larger than its stream can describe (see rle_can_cover), at most about 2032 S^2 pixels for S
// bytes of stream.
// Alpha: from the alpha mask when the header gives one; in an uncompressed 32-bit file the
// fourth byte unless every pixel has 0 there (the byte is "reserved" to most writers); else 255.
// Writes the bitmap as it is held: file header, 40-byte info header, colour table, rows.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "platform/bitmap/dib.h"

namespace zq {
namespace {

constexpr int kFileHeaderBytes = 14;
constexpr int kOs2InfoBytes = 12;
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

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

// One colour mask: where its bits start and how many there are. A value of `bits` bits becomes
// 0..255 by v * 255 / (2^bits - 1), truncated (as other readers do); more than 8 bits keep the
// top 8.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  static bool make(uint32_t mask, Channel* channel) {
    channel->mask = mask;
    channel->shift = mask != 0 ? std::countr_zero(mask) : 0;
    channel->bits = std::popcount(mask);
    // The bits must be one run: a mask with holes has no value to scale.
    return mask == 0 || (mask >> channel->shift) == (uint64_t{1} << channel->bits) - 1;
  }
  uint32_t value(uint32_t pixel) const {
    const uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return v >> (bits - 8);
    if (bits == 0) return 0;
    return v * 255 / ((1u << bits) - 1);
  }
};

struct Masks {
  Channel red, green, blue, alpha;  // alpha.mask 0: opaque
};

// One file row of `width` pixels at `bpp` into BGRA.
void convert_row(const uint8_t* in, int width, int bpp, const uint32_t* palette, const Masks& masks,
                 uint8_t* out) {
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
      case 24:
        pixel = 0xFF000000u | get_u16(in + 3 * x) | uint32_t{in[3 * x + 2]} << 16;
        break;
      default: {
        const uint32_t v = bpp == 16 ? get_u16(in + 2 * x) : get_u32(in + 4 * x);
        const uint32_t alpha = masks.alpha.mask != 0 ? masks.alpha.value(v) : 255;
        pixel = alpha << 24 | masks.red.value(v) << 16 | masks.green.value(v) << 8 |
                masks.blue.value(v);
        break;
      }
    }
    put_u32(out, pixel);
  }
}

// Run-length encoded 8-bit (bpp 8) or 4-bit (bpp 4) data into palette colours, rows from the
// bottom. Pixels the data skips (by a delta or an early end of line) keep entry 0's colour.
// Every write is checked against the picture: runs, absolute runs and deltas that reach past a
// row or the last row are cut, and data that ends early leaves the rest as it is.
void decode_rle(const uint8_t* data, size_t size, int bpp, const uint32_t* palette, Dib& out) {
  const int width = out.width, height = out.height;
  for (int r = 0; r < height; ++r)
    for (int x = 0; x < width; ++x)
      put_u32(out.row(r) + 4 * x, palette[0]);
  int64_t x = 0, y = 0;
  const auto put = [&](uint32_t index) {
    if (x < width && y < height) put_u32(out.row(static_cast<int>(y)) + 4 * x, palette[index]);
    ++x;
  };
  size_t i = 0;
  while (i + 2 <= size && y < height) {
    const uint32_t count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {  // a run of `count` pixels; at 4 bits the two nibbles alternate
      for (uint32_t k = 0; k < count && x < width; ++k)
        put(bpp == 8 ? value : (k & 1 ? value & 15 : value >> 4));
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta: right and up
      if (i + 2 > size) break;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {  // absolute: `value` pixels stored as they are, padded to a 16-bit boundary
      const size_t bytes = bpp == 8 ? value : (value + 1) / 2;
      const size_t available = std::min(bytes, size - i);
      for (uint32_t k = 0; k < value; ++k) {
        const size_t byte = bpp == 8 ? k : k / 2;
        if (byte >= available) break;
        put(bpp == 8 ? data[i + byte] : (k & 1 ? data[i + byte] & 15 : data[i + byte] >> 4));
      }
      i += bytes + (bytes & 1);
    }
  }
}

// Whether `size` bytes of run-length data can describe a picture of that size. A run covers at
// most 255 pixels of a row for 2 bytes (an absolute run fewer); a delta moves at most 255 pixels
// right or 255 rows down for 4 bytes, an end of line one row down for 2. So S bytes reach across
// at most 127.5 S pixels of a row and down at most 63.75 S rows, and the bytes that reach across
// are not those that go down: a picture needs 2 W + 4 (H - 1) <= 255 S. (An early end of bitmap
// leaves the rest of the picture as entry 0 of the palette; it does not count as covering it.)
bool rle_can_cover(int64_t width, int64_t height, int64_t size) {
  return 2 * width + 4 * (height - 1) <= 255 * size;
}

}  // namespace

bool decode_bmp(std::FILE* file, Dib& out) noexcept {
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const int64_t file_bytes = std::ftell(file);
  uint8_t head[kFileHeaderBytes + 124] = {};
  if (file_bytes < kFileHeaderBytes + kOs2InfoBytes ||
      !read_at(file, 0, head, kFileHeaderBytes + 4))
    return false;
  const uint8_t* info = head + kFileHeaderBytes;
  const int64_t pixel_offset = get_u32(head + 10);
  const int64_t info_bytes = get_u32(info);
  if (head[0] != 'B' || head[1] != 'M') return false;
  if (info_bytes != kOs2InfoBytes && (info_bytes < 40 || info_bytes > 124)) return false;
  if (kFileHeaderBytes + info_bytes > file_bytes ||
      !read_at(file, 0, head, static_cast<size_t>(kFileHeaderBytes + info_bytes)))
    return false;
  const bool os2 = info_bytes == kOs2InfoBytes;
  // OS/2 1.x: 16-bit width and height, no compression, 3-byte colour table entries.
  const int32_t width =
      os2 ? static_cast<int32_t>(get_u16(info + 4)) : static_cast<int32_t>(get_u32(info + 4));
  const int32_t signed_height =
      os2 ? static_cast<int32_t>(get_u16(info + 6)) : static_cast<int32_t>(get_u32(info + 8));
  const uint32_t planes = get_u16(info + (os2 ? 8 : 12));
  const int bpp = static_cast<int>(get_u16(info + (os2 ? 10 : 14)));
  const uint32_t compression = os2 ? kRgb : get_u32(info + 16);
  const uint32_t colours_used = os2 ? 0 : get_u32(info + 32);

  if (planes != 1) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  const bool rle = compression == kRle8 || compression == kRle4;
  const bool bit_fields = compression == kBitFields || compression == kAlphaBitFields;
  if (!(compression == kRgb || (compression == kRle8 && bpp == 8) ||
        (compression == kRle4 && bpp == 4) || (bit_fields && (bpp == 16 || bpp == 32))))
    return false;
  if (width <= 0 || signed_height == 0 || signed_height == INT32_MIN) return false;
  const bool top_down = signed_height < 0;
  if (top_down && rle) return false;  // run-length data is always bottom-up
  const int height = top_down ? -signed_height : signed_height;
  if (int64_t{width} * height > kMaxDecodedPixels)
    return failed("BMP picture too large (%d x %d)", width, height);

  // Colour masks: from byte 40 of the info header, where a 40-byte header is followed by them
  // (three, or four with BI_ALPHABITFIELDS); headers of 56 bytes and more hold the alpha mask.
  int64_t table_offset = kFileHeaderBytes + info_bytes;
  Masks masks;
  uint32_t mask_values[4] = {0x7C00, 0x03E0, 0x001F, 0};  // 5-5-5 without masks
  if (bpp == 32) {
    mask_values[0] = 0xFF0000, mask_values[1] = 0xFF00, mask_values[2] = 0xFF;
    mask_values[3] = 0;  // a stored fourth byte is judged below
  }
  if (bit_fields) {
    const int mask_count = compression == kAlphaBitFields || info_bytes >= 56 ? 4 : 3;
    uint8_t stored[16] = {};
    const int64_t masks_at = kFileHeaderBytes + 40;
    if (info_bytes == 40) table_offset += 4 * mask_count;
    if (masks_at + 4 * mask_count > pixel_offset ||
        !read_at(file, masks_at, stored, static_cast<size_t>(4 * mask_count)))
      return false;
    for (int k = 0; k < 4; ++k)
      mask_values[k] = k < mask_count ? get_u32(stored + 4 * k) : 0;
  }
  if (!Channel::make(mask_values[0], &masks.red) || !Channel::make(mask_values[1], &masks.green) ||
      !Channel::make(mask_values[2], &masks.blue) || !Channel::make(mask_values[3], &masks.alpha))
    return false;

  // Colour table: between the info header (and masks) and the pixels.
  uint32_t palette[256];
  for (uint32_t& entry : palette)
    entry = 0xFF000000u;
  if (bpp <= 8) {
    const int entry_bytes = os2 ? 3 : 4;
    const int64_t entries = colours_used != 0 ? colours_used : int64_t{1} << bpp;
    if (entries > (int64_t{1} << bpp) || table_offset + entry_bytes * entries > pixel_offset)
      return false;
    uint8_t table[4 * 256];
    if (!read_at(file, table_offset, table, static_cast<size_t>(entry_bytes * entries)))
      return false;
    for (int i = 0; i < entries; ++i)
      palette[i] = 0xFF000000u | get_u16(table + entry_bytes * i) |
                   uint32_t{table[entry_bytes * i + 2]} << 16;
  } else if (table_offset > pixel_offset) {
    return false;
  }

  if (rle) {
    if (pixel_offset >= file_bytes) return failed("BMP without run-length data");
    if (!rle_can_cover(width, height, file_bytes - pixel_offset))
      return failed(
          "BMP run-length data too short for its size (%d x %d from %u bytes)", width, height,
          static_cast<unsigned>(std::min<int64_t>(file_bytes - pixel_offset, UINT32_MAX)));
    // Run-length data never needs more than two bytes a pixel plus an end of line a row, with
    // room for deltas; what lies past that is not read.
    const int64_t limit = 2 * int64_t{width} * height + 4 * int64_t{height} + 1024;
    const size_t size = static_cast<size_t>(std::min(file_bytes - pixel_offset, limit));
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size]);
    if (data == nullptr || !read_at(file, pixel_offset, data.get(), size) ||
        !dib_make(out, width, height, 32))
      return false;
    decode_rle(data.get(), size, bpp, palette, out);
    return true;
  }

  const int64_t pitch = (int64_t{width} * bpp + 31) / 32 * 4;
  if (pixel_offset + pitch * height > file_bytes) return failed("truncated BMP pixels");
  std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(pitch)]);
  if (row == nullptr || !dib_make(out, width, height, 32)) return false;
  if (std::fseek(file, static_cast<long>(pixel_offset), SEEK_SET) != 0) return false;
  // An uncompressed 32-bit file's fourth byte: alpha unless every pixel leaves it 0.
  const bool stored_fourth_byte = bpp == 32 && compression == kRgb;
  if (stored_fourth_byte) Channel::make(0xFF000000u, &masks.alpha);
  bool any_alpha = false;
  for (int r = 0; r < height; ++r) {
    if (std::fread(row.get(), 1, static_cast<size_t>(pitch), file) != static_cast<size_t>(pitch))
      return false;
    uint8_t* dst = out.row(top_down ? height - 1 - r : r);
    convert_row(row.get(), width, bpp, palette, masks, dst);
    if (stored_fourth_byte)
      for (int x = 0; x < width && !any_alpha; ++x)
        any_alpha = dst[4 * x + 3] != 0;
  }
  if (stored_fourth_byte && !any_alpha)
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
