// JPEG through the platform's shared codec (platform/codec): decoding gives BGRA with alpha 255
// (CMYK and YCCK sources turned into BGR), a stream whose coded data is cut short or damaged is a
// failure; encoding at quality 90 or as asked, alpha dropped.
#include "platform/bitmap/dib.h"
#include "platform/codec/codec.h"

namespace zq {

bool decode_jpeg(std::FILE* file, Dib& out) noexcept {
  qor::codec::JpegReader reader;
  if (!reader.open(file, qor::codec::JpegReader::Sources::kAll)) return false;
  if (!dib_make(out, reader.width(), reader.height(), 32)) return false;  // the caller frees `out`
  // The file's top row lands in the last memory row.
  return out.height == 0 || reader.read(out.row(out.height - 1), -out.pitch, out.height);
}

bool encode_jpeg(std::FILE* file, const Dib& dib) noexcept {
  return encode_jpeg_at(file, dib, 90);
}

bool encode_jpeg_at(std::FILE* file, const Dib& dib, int quality) noexcept {
  if (dib.bits == nullptr || dib.bpp != 32) return false;
  return qor::codec::write_jpeg(file, dib.row(dib.height - 1), -dib.pitch, dib.width, dib.height,
                                quality);
}

}  // namespace zq
