// JPEG through the platform's shared codec (platform/codec): decoding gives BGRA with alpha 255
// (CMYK and YCCK sources turned into BGR), a stream whose coded data is cut short or damaged is a
// failure; encoding at quality 90 or as asked, alpha dropped. The file's EXIF block and ICC
// profile go with the bitmap and back into the file it is saved as.
#include <memory>
#include <new>

#include "platform/bitmap/dib.h"
#include "platform/codec/codec.h"

namespace zq {

namespace {

bool decode(std::FILE* file, Dib& out, int min_width, int min_height) noexcept {
  qor::codec::JpegReader reader;
  reader.keep_metadata();
  reader.shrink_to(min_width, min_height);
  if (!reader.open(file, qor::codec::JpegReader::Sources::kAll)) return false;
  if (!dib_make(out, reader.width(), reader.height(), 32)) return false;  // the caller frees `out`
  // The file's top row lands in the last memory row.
  if (out.height > 0 && !reader.read(out.row(out.height - 1), -out.pitch, out.height)) return false;
  try {
    auto metadata = std::make_shared<qor::codec::Metadata>();
    if (!reader.take_metadata(metadata.get())) return false;
    if (!metadata->exif.empty() || !metadata->icc.empty()) out.metadata = std::move(metadata);
  } catch (const std::bad_alloc&) {
    return false;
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
