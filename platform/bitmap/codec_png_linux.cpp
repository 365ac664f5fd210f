// PNG through libpng. Decoding expands every colour type and depth to 8-bit BGRA (palette and
// grey expanded, tRNS made alpha, 16-bit samples scaled, alpha 255 where the file has none), no
// gamma change; the file's top row lands in the last memory row. libpng errors longjmp back to
// the function that set the jump; warnings are dropped. Encoding goes through the platform's
// shared PNG writer (platform/codec): 8-bit RGB when every pixel is opaque, else RGBA. An ICC
// profile (iCCP) is kept with the bitmap and written back.
//
// Memory grows with the file, not with its header: the pixel data is deflate-compressed, which
// decodes at most 1032 bytes a byte (a 258-byte match in 2 bits), so a picture whose samples
// take more than 1032 times the bytes left after the header is refused before its bitmap is made.
#include <png.h>

#include <memory>
#include <new>

#include "platform/bitmap/dib.h"
#include "platform/codec/codec.h"

namespace zq {
namespace {

void on_png_error(png_structp png, png_const_charp /*message*/) {
  png_longjmp(png, 1);
}
void on_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// The iCCP chunk's profile into the bitmap's metadata; false when memory runs out.
bool take_profile(png_structp png, png_infop info, Dib& out) noexcept {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 bytes = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &bytes) == 0 || bytes == 0)
    return true;
  try {
    auto metadata = std::make_shared<qor::codec::Metadata>();
    metadata->icc.assign(profile, profile + bytes);
    out.metadata = std::move(metadata);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

bool decode_png(std::FILE* file, Dib& out) noexcept {
  // Before the jump is set: no local may change between setjmp and a longjmp.
  if (std::fseek(file, 0, SEEK_END) != 0) return failed("cannot read the PNG file");
  const int64_t file_bytes = std::ftell(file);
  if (file_bytes < 0 || std::fseek(file, 0, SEEK_SET) != 0)
    return failed("cannot read the PNG file");
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return failed("truncated or damaged PNG");  // the caller frees `out`
  }
  png_init_io(png, file);
  png_read_info(png, info);
  if (!take_profile(png, info, out)) png_error(png, "out of memory");
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colour_type = png_get_color_type(png, info);
  if (int64_t{width} * height > kMaxDecodedPixels) {
    failed("PNG picture too large (%u x %u)", width, height);
    png_error(png, "too large");
  }
  const int64_t sample_bits = int64_t{png_get_bit_depth(png, info)} * png_get_channels(png, info);
  if (int64_t{width} * height / 8 * sample_bits > 1032 * (file_bytes - std::ftell(file))) {
    failed("truncated PNG (%u x %u from %lld bytes)", width, height,
           static_cast<long long>(file_bytes));
    png_error(png, "data too short");
  }

  png_set_expand(png);
  png_set_scale_16(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * 4) png_error(png, "unexpected layout");
  if (!dib_make(out, static_cast<int>(width), static_cast<int>(height), 32)) {
    failed("out of memory");
    png_error(png, "out of memory");
  }

  for (int pass = 0; pass < passes; ++pass)
    for (int y = out.height - 1; y >= 0; --y)
      png_read_row(png, out.row(y), nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool read_png_metadata(std::FILE* file, Dib& out) noexcept {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);  // the chunks before the pixels, iCCP among them
  out.metadata.reset();
  const bool ok = take_profile(png, info, out);
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

bool all_opaque(const Dib& dib) noexcept {
  for (int y = 0; y < dib.height; ++y) {
    const uint8_t* row = dib.row(y);
    for (int x = 0; x < dib.width; ++x)
      if (row[4 * x + 3] != 0xFF) return false;
  }
  return true;
}

// The rows of a 32-bit bitmap, top row first, through the platform's shared PNG writer.
bool encode_png(std::FILE* file, const Dib& dib) noexcept {
  if (dib.bits == nullptr || dib.bpp != 32) return false;
  qor::codec::PngWriter writer;
  bool ok = writer.open(file, dib.width, dib.height, all_opaque(dib), dib.metadata.get());
  for (int y = dib.height - 1; ok && y >= 0; --y)
    ok = writer.write(dib.row(y));
  return ok && writer.finish();
}

}  // namespace zq
