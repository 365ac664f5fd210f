// The JPEG and PNG coding both sides of the platform share on Linux, through libjpeg-turbo and
// libpng: the image-object library decodes and saves whole bitmaps with it, and the library's
// resize-to-file streams a JPEG through it a strip of rows at a time and writes its PNG row by
// row. One copy of the settings and checks, so both give the same pixels and the same file.
// Plain C++ linked statically into each library that uses it; nothing here is exported.
//
// Errors inside libjpeg and libpng longjmp back to the function that set the jump; the functions
// that call setjmp keep no C++ object with a destructor alive, and what a jump abandons is held
// by the reader's or writer's own state and released by its destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace qor::codec {

// Decoders refuse pictures of more pixels than this (1 GiB of 32-bit pixels).
constexpr int64_t kMaxDecodedPixels = int64_t{1} << 28;

// What a file carries beside its pixels and the writers put back: the TIFF block of a JPEG's first
// APP1 "Exif" segment (after its six-byte "Exif\0\0" header), and an ICC profile (a JPEG's APP2
// segments joined, a PNG's iCCP chunk). Empty: none.
struct Metadata {
  std::vector<uint8_t> exif;
  std::vector<uint8_t> icc;
};
// True for a profile the writers may attach to their RGB pictures: a whole ICC header (its size
// field equal to the byte count) describing RGB data. A CMYK or grey source's profile is not one.
bool is_rgb_profile(const std::vector<uint8_t>& icc) noexcept;

// libjpeg's and libpng's structs with their error handlers, behind the classes below.
struct JpegState;
struct PngState;

// A JPEG decoded top row first to BGRA with alpha 255: grey and YCbCr sources straight from
// libjpeg-turbo, CMYK and YCCK sources (when asked for) turned into BGR here. A stream whose coded
// data is cut short or damaged fails rather than giving a partly grey picture; mere oddities
// (extraneous bytes between markers, unknown JFIF or Adobe versions) are tolerated.
class JpegReader {
 public:
  JpegReader() = default;
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;
  ~JpegReader();

  // Which sources open: every JPEG, or only those libjpeg-turbo decodes straight to BGRA.
  enum class Sources { kAll, kDirectBgra };
  // Reads the header of the JPEG at the current position of `file` and starts decoding. False for
  // a header that cannot be read, more than kMaxDecodedPixels pixels, a colour layout other than
  // grey, YCbCr, CMYK and YCCK, CMYK and YCCK under kDirectBgra, or no memory. Once per reader.
  bool open(std::FILE* file, Sources sources) noexcept;
  // Before open: keep the file's EXIF block and ICC profile for take_metadata.
  void keep_metadata() { keep_metadata_ = true; }
  // Before open: decode at the smallest of the decoder's scales 1/8, 2/8, ... 8/8 whose size (each
  // side rounded up) is still at least min_width x min_height; the full size when none is smaller.
  void shrink_to(int min_width, int min_height) {
    min_width_ = min_width;
    min_height_ = min_height;
  }
  // Before open: a header claiming more than `max` pixels (the whole picture, before any
  // shrink_to) fails before the decoder takes memory for it (at most kMaxDecodedPixels).
  void limit_pixels(int64_t max) { max_pixels_ = max; }
  // After open or read_header, also one that failed: the size the header gives (0 before a header
  // was read).
  int stored_width() const;
  int stored_height() const;
  // Instead of open: reads the header only (and with keep_metadata the metadata), no coded data;
  // no row can be read afterwards. False for a header that cannot be read. Once per reader.
  bool read_header(std::FILE* file) noexcept;
  // After a successful open or read_header with keep_metadata: the file's metadata. False when
  // memory runs out.
  bool take_metadata(Metadata* out) noexcept;
  // The decoded size (after any shrink_to).
  int width() const { return width_; }
  int height() const { return height_; }
  // Decodes the next `count` rows into rows `pitch` bytes apart (negative: upwards in memory),
  // each 4 x width bytes. False, and from then on, when the coded data is damaged or cut short or
  // fewer than `count` rows are left.
  bool read(uint8_t* out, std::ptrdiff_t pitch, int count) noexcept;

 private:
  JpegState* state_ = nullptr;
  int width_ = 0, height_ = 0;
  bool keep_metadata_ = false;
  int min_width_ = 0, min_height_ = 0;  // 0: no shrinking
  int64_t max_pixels_ = kMaxDecodedPixels;
};

// Encodes width x height BGRX rows (the fourth byte ignored), top row first and `pitch` bytes
// apart, as a baseline JPEG of the given quality (1 to 100), with the EXIF block (when it fits one
// segment) and an RGB profile of `metadata` when given. True when every byte was handed to the
// stream without error; the caller flushes and closes it.
bool write_jpeg(std::FILE* file, const uint8_t* top_row, std::ptrdiff_t pitch, int width,
                int height, int quality, const Metadata* metadata = nullptr) noexcept;

// A PNG written row by row from BGRA rows, top row first: 8-bit RGB for a picture whose alpha is
// 255 everywhere (the caller says so), RGBA otherwise, zlib level 3, no interlacing.
class PngWriter {
 public:
  PngWriter() = default;
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  ~PngWriter();

  // Writes the header of a width x height picture (both at least 1) to `file`, with an iCCP chunk
  // for an RGB profile of `metadata` when given. Once per writer.
  bool open(std::FILE* file, int width, int height, bool opaque,
            const Metadata* metadata = nullptr) noexcept;
  // The next row of width BGRA pixels. False, and from then on, after a write error or past the
  // last row.
  bool write(const uint8_t* bgra) noexcept;
  // After the last row: the end of the file. True when every row was written and every byte
  // handed to the stream without error (the caller flushes and closes it). Called early, false;
  // either way the writer takes nothing more.
  bool finish() noexcept;

 private:
  PngState* state_ = nullptr;
};

}  // namespace qor::codec
