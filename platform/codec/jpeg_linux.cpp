// JPEG through libjpeg-turbo. error_exit longjmps back to the function that set the jump; no
// message is printed.
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

#include "platform/codec/codec.h"

// clang-format off
#include <jpeglib.h>  // after <cstdio>: it needs FILE
#include <jerror.h>
// clang-format on

namespace qor::codec {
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

// Zero-filled before use: libjpeg's destroy call is safe on a struct it never created.
struct JpegState {
  jpeg_decompress_struct info;
  JpegErrors errors;
  bool cmyk;
  bool failed;
};

namespace {

// The header and the start of decompression. Functions of their own, so that no local changes
// between setjmp and a longjmp.
bool start(JpegState* state, std::FILE* file, JpegReader::Sources sources) noexcept {
  jpeg_decompress_struct& info = state->info;
  install(state->errors);
  info.err = &state->errors.mgr;
  if (setjmp(state->errors.jump)) return false;
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  if (int64_t{info.image_width} * info.image_height > kMaxDecodedPixels)
    ERREXIT(&info, JERR_WIDTH_OVERFLOW);
  state->cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  if (state->cmyk && sources == JpegReader::Sources::kDirectBgra) return false;
  info.out_color_space = state->cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  if (info.output_components != 4) ERREXIT(&info, JERR_BAD_IN_COLORSPACE);
  return true;
}

void read_rows(JpegState* state, uint8_t* out, std::ptrdiff_t pitch, int count) {
  jpeg_decompress_struct& info = state->info;
  constexpr int kBatch = 16;
  JSAMPROW pointers[kBatch];
  for (int done = 0; done < count;) {
    const int asked = std::min(count - done, kBatch);
    for (int i = 0; i < asked; ++i)
      pointers[i] = out + (done + i) * pitch;
    const auto got =
        static_cast<int>(jpeg_read_scanlines(&info, pointers, static_cast<JDIMENSION>(asked)));
    if (got == 0) ERREXIT(&info, JERR_INPUT_EOF);
    if (state->cmyk)
      for (int i = 0; i < got; ++i)
        cmyk_to_bgra(pointers[i], static_cast<int>(info.output_width), info.saw_Adobe_marker);
    done += got;
  }
}

bool read_or_fail(JpegState* state, uint8_t* out, std::ptrdiff_t pitch, int count) noexcept {
  if (setjmp(state->errors.jump)) {
    state->failed = true;
    return false;
  }
  read_rows(state, out, pitch, count);
  return true;
}

}  // namespace

JpegReader::~JpegReader() {
  if (state_ == nullptr) return;
  // Every row read or not, the tail of the stream (EOI) is not needed.
  jpeg_destroy_decompress(&state_->info);
  delete state_;
}

bool JpegReader::open(std::FILE* file, Sources sources) noexcept {
  if (state_ != nullptr || file == nullptr) return false;
  state_ = new (std::nothrow) JpegState;
  if (state_ == nullptr) return false;
  std::memset(state_, 0, sizeof *state_);
  if (!start(state_, file, sources)) {
    state_->failed = true;
    return false;
  }
  width_ = static_cast<int>(state_->info.output_width);
  height_ = static_cast<int>(state_->info.output_height);
  return true;
}

bool JpegReader::read(uint8_t* out, std::ptrdiff_t pitch, int count) noexcept {
  if (state_ == nullptr || state_->failed) return false;
  if (out == nullptr || count < 0 ||
      int64_t{state_->info.output_scanline} + count > state_->info.output_height) {
    state_->failed = true;
    return false;
  }
  return read_or_fail(state_, out, pitch, count);
}

bool write_jpeg(std::FILE* file, const uint8_t* top_row, std::ptrdiff_t pitch, int width,
                int height, int quality) noexcept {
  if (file == nullptr || top_row == nullptr || width < 1 || height < 1) return false;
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
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<uint8_t*>(top_row + info.next_scanline * pitch);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace qor::codec
