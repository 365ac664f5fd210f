// The bitmap held by a ZQ_Bitmap image object, and the codecs that fill and write it.
//
// One aligned block holds the 40-byte info header, the colour table (room for 2^bpp entries at
// 1, 4 and 8 bits per pixel) and, from the next 64-byte boundary, the rows. Memory row 0 is the
// bottom row of the picture (positive height). The object's own fields, not the header, are what
// the accessors report, so a host that scribbles on the header cannot make us misjudge the block.
//
// The decoders run libpng and libjpeg with setjmp/longjmp error handling: the functions that call
// setjmp keep no C++ object with a destructor alive, and everything a jump abandons is reachable
// from the Dib or the library's own struct and released by the caller or in the jump target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/codec/codec.h"

namespace zq {

struct Dib {
  uint8_t* block = nullptr;  // header + colour table + rows; null: no bitmap
  uint8_t* bits = nullptr;   // memory row 0; null when width or height is 0
  int width = 0;
  int height = 0;
  int bpp = 0;
  int pitch = 0;
  std::size_t capacity = 0;  // bytes of the block
  // The EXIF block and ICC profile of the file the bitmap was loaded from, or those a host set;
  // the encoders write them where their format has room. Shared and never changed once made, so
  // that copying a Dib stays cheap and cannot fail. A bitmap made anew has none.
  std::shared_ptr<const qor::codec::Metadata> metadata;

  bool has_bitmap() const { return block != nullptr; }
  uint8_t* row(int r) const { return bits + static_cast<std::ptrdiff_t>(r) * pitch; }
};

constexpr int kInfoHeaderBytes = 40;
// Decoders refuse pictures of more pixels than this (1 GiB of 32-bit pixels): the shared codec's
// limit, on every platform.
using qor::codec::kMaxDecodedPixels;
using qor::codec::Metadata;

// Bytes of the info header plus the colour table at this depth.
inline int header_bytes(int bpp) {
  return kInfoHeaderBytes + (bpp <= 8 ? 4 << bpp : 0);
}

// Makes a zero-filled bitmap with its header and default colour table into `dib` (which must be
// empty). False, leaving `dib` empty, for a depth other than 1, 4, 8, 16, 24, 32, a negative size,
// a pitch or pixel byte count that does not fit a signed 32-bit value, or no memory.
// A block `reusable` holds may be taken over (it is left empty then) instead of a new one.
bool dib_make(Dib& dib, int width, int height, int bpp, Dib* reusable = nullptr) noexcept;
// Frees the bitmap; `dib` is empty afterwards.
void dib_free(Dib& dib) noexcept;
// Frees the bitmap of a failed decode straight back to the system: its block is never kept for
// reuse (see the kept blocks in zq_bitmap.cpp). `dib` is empty afterwards.
void dib_discard(Dib& dib) noexcept;
// Moves `from` into `to`, freeing what `to` held.
void dib_replace(Dib& to, Dib& from) noexcept;

// The reason a load or save of the calling thread failed, for ImageGetLastError: printf-style,
// UTF-8. The first reason given since the operation began is kept (the innermost code knows the
// cause best); later ones are dropped. Returns false, for `return failed("...")`.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
bool failed(const char* format, ...) noexcept;

// Decoders: `out` empty on entry; on false the caller frees whatever `out` holds.
bool decode_png(std::FILE* file, Dib& out) noexcept;
bool decode_jpeg(std::FILE* file, Dib& out) noexcept;
// A JPEG at the smallest of the decoder's scales n/8 still at least min_width x min_height (where
// the platform's decoder scales; else at full size).
bool decode_jpeg_scaled(std::FILE* file, Dib& out, int min_width, int min_height) noexcept;
bool decode_bmp(std::FILE* file, Dib& out) noexcept;
bool decode_tiff(std::FILE* file, Dib& out) noexcept;  // the first page
bool decode_gif(std::FILE* file, Dib& out) noexcept;   // the first frame
// The metadata of a JPEG or PNG file into `out.metadata` (none when the file has none), read
// from its header alone; false when the header cannot be read or the platform reads none.
bool read_jpeg_metadata(std::FILE* file, Dib& out) noexcept;
bool read_png_metadata(std::FILE* file, Dib& out) noexcept;

// Encoders: true when every byte was handed to the stream without error.
bool encode_png(std::FILE* file, const Dib& dib) noexcept;   // 32-bit only, RGBA with alpha
bool encode_jpeg(std::FILE* file, const Dib& dib) noexcept;  // 32-bit only, alpha dropped; 90
bool encode_jpeg_at(std::FILE* file, const Dib& dib, int quality) noexcept;  // quality 1 to 100
bool encode_bmp(std::FILE* file, const Dib& dib) noexcept;   // any depth, rows as stored
bool encode_tiff(std::FILE* file, const Dib& dib) noexcept;  // 32-bit only, RGB(A)

}  // namespace zq
