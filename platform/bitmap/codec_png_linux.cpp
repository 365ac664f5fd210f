// PNG through libpng. Decoding expands every colour type and depth to 8-bit BGRA (palette and
// grey expanded, tRNS made alpha, 16-bit samples scaled, alpha 255 where the file has none), no
// gamma change; the file's top row lands in the last memory row. Encoding writes 8-bit RGBA.
// Either whole bitmaps or row by row (zq_bitmap_rows.h), through the same steps. libpng errors
// longjmp back to the function that set the jump; warnings are dropped.
#include <png.h>

#include <new>

#include "platform/bitmap/dib.h"
#include "platform/bitmap/zq_bitmap_rows.h"

namespace zq {
namespace {

void on_png_error(png_structp png, png_const_charp /*message*/) {
  png_longjmp(png, 1);
}
void on_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

}  // namespace

bool decode_png(std::FILE* file, Dib& out) noexcept {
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
    return false;  // the caller frees `out`
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colour_type = png_get_color_type(png, info);
  if (int64_t{width} * height > kMaxDecodedPixels) png_error(png, "too large");

  png_set_expand(png);
  png_set_scale_16(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * 4) png_error(png, "unexpected layout");
  if (!dib_make(out, static_cast<int>(width), static_cast<int>(height), 32))
    png_error(png, "out of memory");

  for (int pass = 0; pass < passes; ++pass)
    for (int y = out.height - 1; y >= 0; --y)
      png_read_row(png, out.row(y), nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool all_opaque(const Dib& dib) noexcept {
  for (int y = 0; y < dib.height; ++y) {
    const uint8_t* row = dib.row(y);
    for (int x = 0; x < dib.width; ++x)
      if (row[4 * x + 3] != 0xFF) return false;
  }
  return true;
}

}  // namespace zq

// A PNG being written row by row; encode_png writes a bitmap's rows through the same steps, so
// both give the same file.
struct ZQPngRows {
  png_structp png = nullptr;
  png_infop info = nullptr;
  int rows_left = 0;
  bool failed = false;
};

namespace zq {
namespace {

void png_rows_free(ZQPngRows* writer) noexcept {
  if (writer->png != nullptr) png_destroy_write_struct(&writer->png, &writer->info);
  delete writer;
}

// The header; opaque pictures are written without alpha. A function of its own, as the two
// below, so that no local changes between setjmp and a longjmp.
bool png_rows_start(ZQPngRows* writer, std::FILE* file, int width, int height,
                    const bool opaque) noexcept {
  writer->png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
  if (writer->png == nullptr) return false;
  writer->info = png_create_info_struct(writer->png);
  if (writer->info == nullptr) return false;
  if (setjmp(png_jmpbuf(writer->png))) return false;
  png_init_io(writer->png, file);
  // A fast zlib level: the files are working copies for the host, and the encoder dominated the
  // time of resize-to-file at the default level. Opaque pictures drop the alpha channel.
  png_set_compression_level(writer->png, 3);
  png_set_IHDR(writer->png, writer->info, static_cast<png_uint_32>(width),
               static_cast<png_uint_32>(height), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer->png, writer->info);
  png_set_bgr(writer->png);
  if (opaque) png_set_filler(writer->png, 0, PNG_FILLER_AFTER);  // strips the fourth byte
  writer->rows_left = height;
  return true;
}

bool png_rows_write(ZQPngRows* writer, const uint8_t* bgra) noexcept {
  if (writer->failed || writer->rows_left == 0) return false;
  if (setjmp(png_jmpbuf(writer->png))) {
    writer->failed = true;
    return false;
  }
  png_write_row(writer->png, bgra);
  --writer->rows_left;
  return true;
}

bool png_rows_end(ZQPngRows* writer) noexcept {
  if (writer->failed || writer->rows_left != 0) return false;
  if (setjmp(png_jmpbuf(writer->png))) return false;
  png_write_end(writer->png, nullptr);
  return true;
}

}  // namespace

// The rows of a 32-bit bitmap, top row first.
bool encode_png_rows(std::FILE* file, const Dib& dib, const bool opaque) noexcept {
  auto* writer = new (std::nothrow) ZQPngRows;
  if (writer == nullptr) return false;
  bool ok = png_rows_start(writer, file, dib.width, dib.height, opaque);
  for (int y = dib.height - 1; ok && y >= 0; --y)
    ok = png_rows_write(writer, dib.row(y));
  ok = ok && png_rows_end(writer);
  png_rows_free(writer);
  return ok;
}

bool encode_png(std::FILE* file, const Dib& dib) noexcept {
  if (dib.bits == nullptr || dib.bpp != 32) return false;
  return encode_png_rows(file, dib, all_opaque(dib));
}

}  // namespace zq

extern "C" {

ZQ_BITMAP_API ZQPngRows* ZQPngRowsOpen(std::FILE* file, int width, int height, int opaque) {
  if (file == nullptr || width < 1 || height < 1) return nullptr;
  auto* writer = new (std::nothrow) ZQPngRows;
  if (writer == nullptr) return nullptr;
  if (zq::png_rows_start(writer, file, width, height, opaque != 0)) return writer;
  zq::png_rows_free(writer);
  return nullptr;
}

ZQ_BITMAP_API int ZQPngRowsWrite(ZQPngRows* png, const uint8_t* bgra) {
  return png != nullptr && bgra != nullptr && zq::png_rows_write(png, bgra) ? 1 : 0;
}

ZQ_BITMAP_API int ZQPngRowsFinish(ZQPngRows* png) {
  if (png == nullptr) return 0;
  const bool ok = zq::png_rows_end(png);
  zq::png_rows_free(png);
  return ok ? 1 : 0;
}

ZQ_BITMAP_API void ZQPngRowsClose(ZQPngRows* png) {
  if (png != nullptr) zq::png_rows_free(png);
}

}  // extern "C"
