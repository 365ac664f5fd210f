// PNG writing through libpng. Errors longjmp back to the function that set the jump; warnings are
// dropped.
#include <png.h>

#include <new>

#include "platform/codec/codec.h"

namespace qor::codec {
namespace {

void on_png_error(png_structp png, png_const_charp /*message*/) {
  png_longjmp(png, 1);
}
void on_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

}  // namespace

struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  int rows_left = 0;
  bool stopped = false;  // after an error or the end of the file
};

namespace {

// The header. A function of its own, as the two below, so that no local changes between setjmp
// and a longjmp.
bool start(PngState* state, std::FILE* file, int width, int height, const bool opaque,
           const Metadata* metadata) noexcept {
  state->png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
  if (state->png == nullptr) return false;
  state->info = png_create_info_struct(state->png);
  if (state->info == nullptr) return false;
  if (setjmp(png_jmpbuf(state->png))) return false;
  png_init_io(state->png, file);
  // A fast zlib level: the files are working copies for the host, and the encoder dominated the
  // time of resize-to-file at the default level. Opaque pictures drop the alpha channel.
  png_set_compression_level(state->png, 3);
  png_set_IHDR(state->png, state->info, static_cast<png_uint_32>(width),
               static_cast<png_uint_32>(height), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (metadata != nullptr && is_rgb_profile(metadata->icc)) {
    // A profile libpng finds fault with is left out (a warning) rather than failing the file.
    // (Set for the rest of the file: switching it off would also clear the default that makes
    // libpng's own application warnings warnings.)
    png_set_benign_errors(state->png, 1);
    png_set_iCCP(state->png, state->info, "ICC profile", PNG_COMPRESSION_TYPE_BASE,
                 metadata->icc.data(), static_cast<png_uint_32>(metadata->icc.size()));
  }
  png_write_info(state->png, state->info);
  png_set_bgr(state->png);
  if (opaque) png_set_filler(state->png, 0, PNG_FILLER_AFTER);  // strips the fourth byte
  state->rows_left = height;
  return true;
}

bool write_row(PngState* state, const uint8_t* bgra) noexcept {
  if (setjmp(png_jmpbuf(state->png))) return false;
  png_write_row(state->png, bgra);
  return true;
}

bool end(PngState* state) noexcept {
  if (setjmp(png_jmpbuf(state->png))) return false;
  png_write_end(state->png, nullptr);
  return true;
}

}  // namespace

PngWriter::~PngWriter() {
  if (state_ == nullptr) return;
  if (state_->png != nullptr) png_destroy_write_struct(&state_->png, &state_->info);
  delete state_;
}

bool PngWriter::open(std::FILE* file, int width, int height, bool opaque,
                     const Metadata* metadata) noexcept {
  if (state_ != nullptr || file == nullptr || width < 1 || height < 1) return false;
  state_ = new (std::nothrow) PngState;
  if (state_ == nullptr) return false;
  state_->stopped = !start(state_, file, width, height, opaque, metadata);
  return !state_->stopped;
}

bool PngWriter::write(const uint8_t* bgra) noexcept {
  if (state_ == nullptr || state_->stopped || bgra == nullptr || state_->rows_left == 0) {
    if (state_ != nullptr) state_->stopped = true;
    return false;
  }
  state_->stopped = !write_row(state_, bgra);
  if (!state_->stopped) --state_->rows_left;
  return !state_->stopped;
}

bool PngWriter::finish() noexcept {
  if (state_ == nullptr) return false;
  // Once asked, the file is over: complete or not, it takes no further row.
  const bool ok = !state_->stopped && state_->rows_left == 0 && end(state_);
  state_->stopped = true;
  return ok;
}

}  // namespace qor::codec
