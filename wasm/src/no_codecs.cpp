// The WebAssembly build decodes and encodes no PNG, JPEG, TIFF or GIF: the browser and Node
// decode pictures and hand over their pixels. The image-object library's loads and saves of those
// formats fail as for a damaged file (BMP still works), and the library's file resize takes the
// whole-picture path, which then fails at the decode.
#include "file/file_ops.h"
#include "platform/bitmap/dib.h"

namespace zq {

bool decode_png(std::FILE*, Dib&) noexcept {
  return false;
}
bool decode_jpeg(std::FILE*, Dib&) noexcept {
  return false;
}
bool decode_tiff(std::FILE*, Dib&) noexcept {
  return false;
}
bool decode_gif(std::FILE*, Dib&) noexcept {
  return false;
}
bool encode_png(std::FILE*, const Dib&) noexcept {
  return false;
}
bool encode_jpeg(std::FILE*, const Dib&) noexcept {
  return false;
}
bool encode_jpeg_at(std::FILE*, const Dib&, int) noexcept {
  return false;
}
bool encode_tiff(std::FILE*, const Dib&) noexcept {
  return false;
}

}  // namespace zq

namespace qor {

StripFit fit_in_strips(const QORWCHAR*, const QORWCHAR*, int, int) {
  return StripFit::kNotHandled;
}

}  // namespace qor
