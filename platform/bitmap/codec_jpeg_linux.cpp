// JPEG through the platform's shared codec (platform/codec): decoding gives BGRA with alpha 255
// (CMYK and YCCK sources turned into BGR), a stream whose coded data is cut short or damaged is a
// failure; encoding at quality 90 or as asked, alpha dropped.
//
// Memory grows with the file, not with its header: Huffman-coded data spends at least one bit on
// each 8 x 8 block it decodes, and a file must code at least one scan of some component, whose
// blocks cover at most 4 x 4 times their 64 samples when that component is subsampled the most
// (sampling factors run from 1 to 4). So a byte of the file gives at most 8 x 1024 = 8192
// pixels, and a larger picture is refused before its bitmap is made. Arithmetic coding has no
// such floor (its adaptive codes can spend far less than a bit on a block); we hold it to the
// same bound, which real files of it stay far within. The file's EXIF block and ICC
// profile go with the bitmap and back into the file it is saved as.
#include <memory>
#include <new>

#include "platform/bitmap/dib.h"
#include "platform/codec/codec.h"

namespace zq {

namespace {

// Whether the file ends with the end-of-image marker: a stream that fails to decode and lacks it
// was cut short.
bool ends_with_end_marker(std::FILE* file, int64_t file_bytes) {
  uint8_t last[2] = {};
  return file_bytes >= 2 && std::fseek(file, static_cast<long>(file_bytes - 2), SEEK_SET) == 0 &&
         std::fread(last, 1, 2, file) == 2 && last[0] == 0xFF && last[1] == 0xD9;
}

// The whole picture, or (min_width > 0) at the smallest scale n/8 still at least that size.
bool decode(std::FILE* file, Dib& out, int min_width, int min_height) noexcept {
  if (std::fseek(file, 0, SEEK_END) != 0) return failed("cannot read the JPEG file");
  const int64_t file_bytes = std::ftell(file);
  if (file_bytes < 0 || std::fseek(file, 0, SEEK_SET) != 0)
    return failed("cannot read the JPEG file");
  qor::codec::JpegReader reader;
  reader.keep_metadata();
  reader.shrink_to(min_width, min_height);
  // Checked on the header, before the decoder takes memory for the picture (a scaled decode
  // touches no more than the whole picture's).
  const int64_t max_pixels = 8192 * file_bytes;
  reader.limit_pixels(max_pixels);
  if (!reader.open(file, qor::codec::JpegReader::Sources::kAll)) {
    if (int64_t{reader.stored_width()} * reader.stored_height() > max_pixels)
      return failed("truncated JPEG (%d x %d from %lld bytes)", reader.stored_width(),
                    reader.stored_height(), static_cast<long long>(file_bytes));
    if (!ends_with_end_marker(file, file_bytes)) return failed("truncated JPEG");
    return failed("damaged JPEG header, or a JPEG too large or of a colour layout we do not read");
  }
  // The caller frees `out`.
  if (!dib_make(out, reader.width(), reader.height(), 32)) return failed("out of memory");
  // The file's top row lands in the last memory row.
  if (out.height > 0 && !reader.read(out.row(out.height - 1), -out.pitch, out.height))
    return failed(ends_with_end_marker(file, file_bytes) ? "damaged JPEG data" : "truncated JPEG");
  try {
    auto metadata = std::make_shared<qor::codec::Metadata>();
    if (!reader.take_metadata(metadata.get())) return failed("out of memory");
    if (!metadata->exif.empty() || !metadata->icc.empty()) out.metadata = std::move(metadata);
  } catch (const std::bad_alloc&) {
    return failed("out of memory");
  }
  return true;
}

}  // namespace

bool read_jpeg_metadata(std::FILE* file, Dib& out) noexcept {
  qor::codec::JpegReader reader;
  reader.keep_metadata();
  if (!reader.read_header(file)) return false;
  try {
    auto metadata = std::make_shared<qor::codec::Metadata>();
    if (!reader.take_metadata(metadata.get())) return false;
    out.metadata.reset();
    if (!metadata->exif.empty() || !metadata->icc.empty()) out.metadata = std::move(metadata);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool decode_jpeg(std::FILE* file, Dib& out) noexcept {
  return decode(file, out, 0, 0);
}

bool decode_jpeg_scaled(std::FILE* file, Dib& out, int min_width, int min_height) noexcept {
  return decode(file, out, min_width, min_height);
}

bool encode_jpeg(std::FILE* file, const Dib& dib) noexcept {
  return encode_jpeg_at(file, dib, 90);
}

bool encode_jpeg_at(std::FILE* file, const Dib& dib, int quality) noexcept {
  if (dib.bits == nullptr || dib.bpp != 32) return false;
  return qor::codec::write_jpeg(file, dib.row(dib.height - 1), -dib.pitch, dib.width, dib.height,
                                quality, dib.metadata.get());
}

}  // namespace zq
