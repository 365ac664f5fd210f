// JPEG through libjpeg-turbo. error_exit longjmps back to the function that set the jump; no
// message is printed.
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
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
  // With keep_metadata: the EXIF block inside libjpeg's saved APP1 segment (freed with the
  // struct), and the joined profile (malloc'd by libjpeg, freed by the reader).
  const uint8_t* exif;
  unsigned exif_bytes;
  JOCTET* icc;
  unsigned icc_bytes;
};

namespace {

// The header and the start of decompression. Functions of their own, so that no local changes
// between setjmp and a longjmp.
// The smallest numerator of libjpeg's scales n/8 whose output, each side rounded up as the decoder
// rounds, is still at least the asked size; 8 (no scaling) when none is smaller.
unsigned shrink_numerator(JDIMENSION width, JDIMENSION height, int min_width, int min_height) {
  for (unsigned n = 1; n < 8; ++n)
    if ((uint64_t{width} * n + 7) / 8 >= static_cast<uint64_t>(min_width) &&
        (uint64_t{height} * n + 7) / 8 >= static_cast<uint64_t>(min_height))
      return n;
  return 8;
}

// The first APP1 segment that holds an EXIF block, and the profile of the APP2 segments.
void take_markers(JpegState* state) {
  static constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
  for (jpeg_saved_marker_ptr marker = state->info.marker_list; marker != nullptr;
       marker = marker->next)
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length > sizeof kExifHeader &&
        std::memcmp(marker->data, kExifHeader, sizeof kExifHeader) == 0) {
      state->exif = marker->data + sizeof kExifHeader;
      state->exif_bytes = marker->data_length - sizeof kExifHeader;
      break;
    }
  // A damaged profile (a segment missing, numbers out of order) is a warning, and no profile.
  if (!jpeg_read_icc_profile(&state->info, &state->icc, &state->icc_bytes)) {
    state->icc = nullptr;
    state->icc_bytes = 0;
  }
}

bool start(JpegState* state, std::FILE* file, JpegReader::Sources sources, bool keep_metadata,
           int min_width, int min_height, int64_t max_pixels, bool header_only) noexcept {
  jpeg_decompress_struct& info = state->info;
  install(state->errors);
  info.err = &state->errors.mgr;
  if (setjmp(state->errors.jump)) return false;
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  if (keep_metadata) {
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  }
  jpeg_read_header(&info, TRUE);
  // Before jpeg_start_decompress, which takes the memory of the whole picture's decoding.
  if (int64_t{info.image_width} * info.image_height > std::min(max_pixels, kMaxDecodedPixels))
    ERREXIT(&info, JERR_WIDTH_OVERFLOW);
  if (keep_metadata) take_markers(state);
  if (header_only) return true;
  if (min_width > 0 && min_height > 0) {
    info.scale_num = shrink_numerator(info.image_width, info.image_height, min_width, min_height);
    info.scale_denom = 8;
  }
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
  std::free(state_->icc);
  delete state_;
}

bool JpegReader::open(std::FILE* file, Sources sources) noexcept {
  if (state_ != nullptr || file == nullptr) return false;
  state_ = new (std::nothrow) JpegState;
  if (state_ == nullptr) return false;
  std::memset(state_, 0, sizeof *state_);
  if (!start(state_, file, sources, keep_metadata_, min_width_, min_height_, max_pixels_, false)) {
    state_->failed = true;
    return false;
  }
  width_ = static_cast<int>(state_->info.output_width);
  height_ = static_cast<int>(state_->info.output_height);
  return true;
}

int JpegReader::stored_width() const {
  return state_ != nullptr ? static_cast<int>(state_->info.image_width) : 0;
}
int JpegReader::stored_height() const {
  return state_ != nullptr ? static_cast<int>(state_->info.image_height) : 0;
}

bool JpegReader::read_header(std::FILE* file) noexcept {
  if (state_ != nullptr || file == nullptr) return false;
  state_ = new (std::nothrow) JpegState;
  if (state_ == nullptr) return false;
  std::memset(state_, 0, sizeof *state_);
  if (!start(state_, file, Sources::kAll, keep_metadata_, 0, 0, max_pixels_, true)) {
    state_->failed = true;
    return false;
  }
  width_ = static_cast<int>(state_->info.image_width);
  height_ = static_cast<int>(state_->info.image_height);
  return true;
}

bool JpegReader::take_metadata(Metadata* out) noexcept {
  if (state_ == nullptr || state_->failed || out == nullptr) return false;
  try {
    out->exif.assign(state_->exif, state_->exif + state_->exif_bytes);
    out->icc.assign(state_->icc, state_->icc + state_->icc_bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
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

namespace {

// After the JFIF segment: the EXIF block as APP1 when it fits one segment (a larger one is left
// out), then the profile as APP2 segments.
void write_metadata(jpeg_compress_struct* info, const Metadata& metadata) {
  static constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
  constexpr std::size_t kMaxSegmentData = 65533;
  if (!metadata.exif.empty() && metadata.exif.size() + sizeof kExifHeader <= kMaxSegmentData) {
    jpeg_write_m_header(info, JPEG_APP0 + 1,
                        static_cast<unsigned>(metadata.exif.size() + sizeof kExifHeader));
    for (uint8_t byte : kExifHeader)
      jpeg_write_m_byte(info, byte);
    for (uint8_t byte : metadata.exif)
      jpeg_write_m_byte(info, byte);
  }
  if (is_rgb_profile(metadata.icc))
    jpeg_write_icc_profile(info, metadata.icc.data(), static_cast<unsigned>(metadata.icc.size()));
}

}  // namespace

bool is_rgb_profile(const std::vector<uint8_t>& icc) noexcept {
  constexpr std::size_t kHeaderBytes = 128;
  if (icc.size() < kHeaderBytes || icc.size() > 0x7FFFFFFF) return false;
  const std::size_t declared =
      std::size_t{icc[0]} << 24 | std::size_t{icc[1]} << 16 | std::size_t{icc[2]} << 8 | icc[3];
  return declared == icc.size() && std::memcmp(&icc[16], "RGB ", 4) == 0;
}

bool write_jpeg(std::FILE* file, const uint8_t* top_row, std::ptrdiff_t pitch, int width,
                int height, int quality, const Metadata* metadata) noexcept {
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
  if (metadata != nullptr) write_metadata(&info, *metadata);
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<uint8_t*>(top_row + info.next_scanline * pitch);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace qor::codec
