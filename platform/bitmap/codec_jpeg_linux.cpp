// JPEG through libjpeg-turbo. Decoding gives BGRA with alpha 255 straight from the library (grey
// and YCbCr sources); CMYK and YCCK sources come out as CMYK and are turned into BGR here. A
// stream whose coded data is cut short or damaged is a failure, not a partly grey picture; mere
// oddities (extraneous bytes between markers, unknown JFIF or Adobe versions) are tolerated.
// Encoding: quality 90 or as asked, alpha dropped. error_exit longjmps back to the function that
// set the jump; no message is printed. The rows may also be read a strip at a time
// (zq_bitmap_rows.h), with the same settings and checks, for sources decoded straight to BGRA.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

// clang-format off
#include <jpeglib.h>  // after <cstdio>: it needs FILE
#include <jerror.h>
// clang-format on

#include "platform/bitmap/dib.h"
#include "platform/bitmap/zq_bitmap_rows.h"

namespace zq {
namespace {

struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void on_jpeg_error(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}
// Warnings have level -1. Those that mean entropy-coded data was lost (a stream cut short, a
// segment ended early, an undecodable code) make the picture partly invented: treated as errors.
void on_jpeg_message(j_common_ptr info, int level) {
  if (level >= 0) return;
  switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
      on_jpeg_error(info);
      break;
    default:
      break;
  }
}
void on_jpeg_output(j_common_ptr /*info*/) {}

void install(JpegErrors& errors) {
  jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = on_jpeg_error;
  errors.mgr.emit_message = on_jpeg_message;
  errors.mgr.output_message = on_jpeg_output;
}

uint8_t mul255(int a, int b) {
  return static_cast<uint8_t>((a * b + 127) / 255);
}

// CMYK to BGRA in place. Adobe files store the inks inverted (255 = no ink).
void cmyk_to_bgra(uint8_t* row, int width, bool inverted) {
  for (int x = 0; x < width; ++x, row += 4) {
    int c = row[0], m = row[1], y = row[2], k = row[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    row[0] = mul255(y, k);
    row[1] = mul255(m, k);
    row[2] = mul255(c, k);
    row[3] = 255;
  }
}

}  // namespace

bool decode_jpeg(std::FILE* file, Dib& out) noexcept {
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  JpegErrors errors;
  install(errors);
  info.err = &errors.mgr;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;  // the caller frees `out`
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  if (int64_t{info.image_width} * info.image_height > kMaxDecodedPixels)
    ERREXIT(&info, JERR_WIDTH_OVERFLOW);
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  if (info.output_components != 4) ERREXIT(&info, JERR_BAD_IN_COLORSPACE);
  if (!dib_make(out, static_cast<int>(info.output_width), static_cast<int>(info.output_height), 32))
    ERREXIT1(&info, JERR_OUT_OF_MEMORY, 0);
  while (info.output_scanline < info.output_height) {
    uint8_t* row = out.row(out.height - 1 - static_cast<int>(info.output_scanline));
    if (jpeg_read_scanlines(&info, &row, 1) != 1) ERREXIT(&info, JERR_INPUT_EOF);
    if (cmyk) cmyk_to_bgra(row, out.width, info.saw_Adobe_marker);
  }
  // Every row is in; the tail of the stream (EOI) is not needed.
  jpeg_destroy_decompress(&info);
  return true;
}

bool encode_jpeg(std::FILE* file, const Dib& dib) noexcept {
  return encode_jpeg_at(file, dib, 90);
}

bool encode_jpeg_at(std::FILE* file, const Dib& dib, int quality) noexcept {
  if (dib.bits == nullptr || dib.bpp != 32) return false;
  jpeg_compress_struct info;
  std::memset(&info, 0, sizeof info);
  JpegErrors errors;
  install(errors);
  info.err = &errors.mgr;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(dib.width);
  info.image_height = static_cast<JDIMENSION>(dib.height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    uint8_t* row = dib.row(dib.height - 1 - static_cast<int>(info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace zq

// A JPEG being decoded a strip at a time.
struct ZQJpegRows {
  jpeg_decompress_struct info;
  zq::JpegErrors errors;
  bool failed;
};

namespace zq {
namespace {

// The header and the start of decompression, with decode_jpeg's checks; false for what it reads
// another way (CMYK, YCCK) or not at all. Functions of their own, so that no local changes between
// setjmp and a longjmp.
bool jpeg_rows_start(ZQJpegRows* rows, std::FILE* file) noexcept {
  jpeg_decompress_struct& info = rows->info;
  install(rows->errors);
  info.err = &rows->errors.mgr;
  if (setjmp(rows->errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  if (int64_t{info.image_width} * info.image_height > kMaxDecodedPixels ||
      info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  if (info.output_components != 4) ERREXIT(&info, JERR_BAD_IN_COLORSPACE);
  return true;
}

void read_strip(jpeg_decompress_struct& info, uint8_t* out, int pitch, int count) {
  JSAMPROW pointers[16];
  for (int done = 0; done < count;) {
    const int asked = std::min(count - done, 16);
    for (int i = 0; i < asked; ++i)
      pointers[i] = out + static_cast<std::ptrdiff_t>(done + i) * pitch;
    const auto got =
        static_cast<int>(jpeg_read_scanlines(&info, pointers, static_cast<JDIMENSION>(asked)));
    if (got == 0) ERREXIT(&info, JERR_INPUT_EOF);
    done += got;
  }
}

bool jpeg_rows_read(ZQJpegRows* rows, uint8_t* out, int pitch, int count) noexcept {
  if (setjmp(rows->errors.jump)) {
    rows->failed = true;
    return false;
  }
  read_strip(rows->info, out, pitch, count);
  return true;
}

}  // namespace
}  // namespace zq

extern "C" {

ZQ_BITMAP_API ZQJpegRows* ZQJpegRowsOpen(std::FILE* file, int* width, int* height) {
  if (file == nullptr || width == nullptr || height == nullptr) return nullptr;
  // The test ImageLoad tells a JPEG by.
  uint8_t magic[3] = {};
  const std::size_t got = std::fread(magic, 1, sizeof magic, file);
  if (std::fseek(file, 0, SEEK_SET) != 0 || got != 3 || magic[0] != 0xFF || magic[1] != 0xD8 ||
      magic[2] != 0xFF)
    return nullptr;
  auto* rows = new (std::nothrow) ZQJpegRows;
  if (rows == nullptr) return nullptr;
  std::memset(rows, 0, sizeof *rows);
  if (!zq::jpeg_rows_start(rows, file)) {
    delete rows;
    return nullptr;
  }
  *width = static_cast<int>(rows->info.output_width);
  *height = static_cast<int>(rows->info.output_height);
  return rows;
}

ZQ_BITMAP_API int ZQJpegRowsRead(ZQJpegRows* rows, uint8_t* out, int pitch, int count) {
  if (rows == nullptr || out == nullptr || rows->failed || count < 0 ||
      int64_t{rows->info.output_scanline} + count > rows->info.output_height) {
    if (rows != nullptr) rows->failed = true;
    return 0;
  }
  return zq::jpeg_rows_read(rows, out, pitch, count) ? 1 : 0;
}

ZQ_BITMAP_API void ZQJpegRowsClose(ZQJpegRows* rows) {
  if (rows == nullptr) return;
  jpeg_destroy_decompress(&rows->info);
  delete rows;
}

}  // extern "C"
