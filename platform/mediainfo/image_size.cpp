// GetImageSize: the pixel size of a PNG, JPEG, BMP, TIFF or GIF file from its header alone. Only
// the bytes up to the size fields are read; a header that is cut short or states a size no decoder
// would accept (zero, negative, beyond 2^31 - 1) gives 0, never a guess.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/os.h"
#include "qorimaging/ZQ_MediaInfoLib.h"

namespace {

struct Size {
  int width = 0;
  int height = 0;
};

uint32_t be16(const uint8_t* p) {
  return uint32_t{p[0]} << 8 | p[1];
}
uint32_t be32(const uint8_t* p) {
  return be16(p) << 16 | be16(p + 2);
}
uint32_t le16(const uint8_t* p) {
  return uint32_t{p[1]} << 8 | p[0];
}
uint32_t le32(const uint8_t* p) {
  return le16(p + 2) << 16 | le16(p);
}

bool read_exact(std::FILE* file, uint8_t* bytes, std::size_t count) {
  return std::fread(bytes, 1, count, file) == count;
}

// CRC-32 of PNG (ISO 3309, reflected polynomial 0xEDB88320), bit by bit: 17 bytes per call.
uint32_t crc32(const uint8_t* bytes, std::size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Signature, then IHDR as the first chunk: length 13, type, width, height, ..., CRC.
bool png_size(std::FILE* file, Size* size) {
  uint8_t head[33];
  if (!read_exact(file, head + 8, 25)) return false;  // the signature was read by the caller
  if (be32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
  if (crc32(head + 12, 17) != be32(head + 29)) return false;
  const uint32_t width = be32(head + 16);
  const uint32_t height = be32(head + 20);
  if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) return false;
  *size = {static_cast<int>(width), static_cast<int>(height)};
  return true;
}

bool is_frame_header(int marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Segments after the start of image, skipped by their lengths up to the first frame header.
// Every step consumes at least one byte, so the walk ends at the end of the file.
bool jpeg_size(std::FILE* file, Size* size) {
  for (;;) {
    int c = std::fgetc(file);
    if (c != 0xFF) return false;  // a marker must start here
    while (c == 0xFF)
      c = std::fgetc(file);  // fill bytes
    if (c == EOF) return false;
    const int marker = c;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length field
    // A second start of image, the end of image, a scan before any frame header, or a stuffed
    // zero: no size in this header.
    if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return false;
    uint8_t length_bytes[2];
    if (!read_exact(file, length_bytes, 2)) return false;
    const uint32_t length = be16(length_bytes);
    if (length < 2) return false;
    if (is_frame_header(marker)) {
      // Precision, height, width, component count.
      uint8_t frame[6];
      if (length < 8 || !read_exact(file, frame, 6)) return false;
      const uint32_t height = be16(frame + 1);
      const uint32_t width = be16(frame + 3);
      // Height 0 means a later DNL segment defines it: not a header-only answer.
      if (width == 0 || height == 0 || frame[5] == 0) return false;
      *size = {static_cast<int>(width), static_cast<int>(height)};
      return true;
    }
    if (std::fseek(file, static_cast<long>(length) - 2, SEEK_CUR) != 0) return false;
  }
}

// File header (14 bytes), then the info header: the 12-byte core form with 16-bit sizes, or
// the 16- to 124-byte forms with signed 32-bit sizes (a negative height means top-down rows).
bool bmp_size(std::FILE* file, Size* size) {
  uint8_t head[14 + 124];
  if (!read_exact(file, head + 2, 16)) return false;  // "BM" was read by the caller
  const uint32_t info_bytes = le32(head + 14);
  if (info_bytes != 12 && (info_bytes < 16 || info_bytes > 124)) return false;
  if (!read_exact(file, head + 18, info_bytes - 4)) return false;
  int64_t width = 0;
  int64_t height = 0;
  if (info_bytes == 12) {
    width = le16(head + 18);
    height = le16(head + 20);
  } else {
    width = static_cast<int32_t>(le32(head + 18));
    height = static_cast<int32_t>(le32(head + 22));
    if (height < 0) height = -height;
  }
  if (width <= 0 || height <= 0 || height > INT_MAX) return false;
  *size = {static_cast<int>(width), static_cast<int>(height)};
  return true;
}

// TIFF (not BigTIFF): the byte order and 42 (the caller read the byte order), the offset of the
// first directory, then its entries (12 bytes each, in tag order) up to ImageWidth (256) and
// ImageLength (257), each one SHORT or LONG. The size of the first page, which is what the
// decoder reads.
bool tiff_size(std::FILE* file, bool little, Size* size) {
  const auto u16 = [little](const uint8_t* p) { return little ? le16(p) : be16(p); };
  const auto u32 = [little](const uint8_t* p) { return little ? le32(p) : be32(p); };
  uint8_t head[8];
  if (!read_exact(file, head + 2, 6) || u16(head + 2) != 42) return false;
  const uint32_t first = u32(head + 4);
  if (first < 8 || first > 0x7FFFFFFFu || std::fseek(file, static_cast<long>(first), SEEK_SET) != 0)
    return false;
  uint8_t count_bytes[2];
  if (!read_exact(file, count_bytes, 2)) return false;
  const uint32_t count = u16(count_bytes);
  uint32_t width = 0, height = 0;
  for (uint32_t i = 0; i < count && height == 0; ++i) {
    uint8_t entry[12];
    if (!read_exact(file, entry, 12)) return false;
    const uint32_t tag = u16(entry), type = u16(entry + 2);
    if (tag > 257) break;
    if (tag != 256 && tag != 257) continue;
    if (u32(entry + 4) != 1) return false;
    const uint32_t value = type == 3 ? u16(entry + 8) : type == 4 ? u32(entry + 8) : 0;
    (tag == 256 ? width : height) = value;
  }
  if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) return false;
  *size = {static_cast<int>(width), static_cast<int>(height)};
  return true;
}

// GIF: the signature's version (the caller read "GI"), then the logical screen's width and
// height, the picture the decoder makes.
bool gif_size(std::FILE* file, Size* size) {
  uint8_t head[10];
  if (!read_exact(file, head + 2, 8)) return false;
  if (std::memcmp(head + 2, "F87a", 4) != 0 && std::memcmp(head + 2, "F89a", 4) != 0) return false;
  const uint32_t width = le16(head + 6), height = le16(head + 8);
  if (width == 0 || height == 0) return false;
  *size = {static_cast<int>(width), static_cast<int>(height)};
  return true;
}

bool image_size(const QORWCHAR* path, Size* size) {
  // A regular file by its exact name, opened without waiting on a FIFO or device.
  std::FILE* file = qor::os::open_regular_file(path);
  if (file == nullptr) return false;
  uint8_t magic[8] = {};
  bool ok = false;
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (read_exact(file, magic, 2)) {
    if (magic[0] == 0xFF && magic[1] == 0xD8) {
      ok = jpeg_size(file, size);
    } else if (magic[0] == 'B' && magic[1] == 'M') {
      ok = bmp_size(file, size);
    } else if ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M')) {
      ok = tiff_size(file, magic[0] == 'I', size);
    } else if (magic[0] == 'G' && magic[1] == 'I') {
      ok = gif_size(file, size);
    } else if (read_exact(file, magic + 2, 6) && std::memcmp(magic, kPngSignature, 8) == 0) {
      ok = png_size(file, size);
    }
  }
  std::fclose(file);
  return ok;
}

}  // namespace

extern "C" ZQ_MEDIAINFOLIB_API int GetImageSize(const QORWCHAR* path, int* width, int* height) {
  if (width == nullptr || height == nullptr) return 0;
  Size size;
  try {
    if (!image_size(path, &size)) return 0;
  } catch (...) {  // the path's UTF-8 copy ran out of memory
    return 0;
  }
  *width = size.width;
  *height = size.height;
  return 1;
}
