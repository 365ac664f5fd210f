// TIFF through libtiff: the first page (directory) of the file. 8-bit RGB and RGBA with
// unassociated alpha in strips are read row by row as stored; every other layout (grey, palette,
// 16-bit, tiles, YCbCr, CMYK, associated alpha...) goes through libtiff's RGBA reader, whose
// premultiplied result is turned back into straight alpha. The file's top row lands in the last
// memory row. Encoding writes 8-bit RGB, or RGBA with unassociated alpha when a pixel is not
// opaque, LZW-compressed with horizontal prediction, one strip per about 8 KiB.
//
// A file with missing or damaged data is refused, never filled in: every strip (tile) must lie
// inside the file and hold enough bytes to decode to its declared size before the bitmap is made,
// and decoding stops at the first strip or tile libtiff cannot read. So the memory a load touches
// is bounded by what the file's bytes can decode to (see max_decoded_per_byte), never by the
// width and height its header claims.
//
// libtiff reports errors through the handlers given at open, which keep them off standard error;
// it does not jump, so the code below may hold objects with destructors.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/bitmap/dib.h"

namespace zq {
namespace {

// The stream libtiff works on: the caller's open FILE (which libtiff never closes) and, for a
// file being read, its whole contents, handed to libtiff as the file's "mapped" bytes: libtiff
// 4.5 misreads the tiles of some files when it has to read them piecemeal through read_proc.
struct Stream {
  std::FILE* file = nullptr;
  std::unique_ptr<uint8_t[]> bytes;  // null when writing
  toff_t size = 0;
};
std::FILE* file_of(thandle_t handle) {
  return static_cast<Stream*>(handle)->file;
}

tmsize_t read_proc(thandle_t handle, void* buffer, tmsize_t size) {
  return static_cast<tmsize_t>(std::fread(buffer, 1, static_cast<size_t>(size), file_of(handle)));
}
tmsize_t write_proc(thandle_t handle, void* buffer, tmsize_t size) {
  return static_cast<tmsize_t>(std::fwrite(buffer, 1, static_cast<size_t>(size), file_of(handle)));
}
toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  std::FILE* file = file_of(handle);
  if (offset > static_cast<toff_t>(INT64_MAX)) return static_cast<toff_t>(-1);
  if (fseeko(file, static_cast<off_t>(offset), whence) != 0) return static_cast<toff_t>(-1);
  const off_t at = ftello(file);
  return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}
int close_proc(thandle_t /*handle*/) {
  return 0;
}
toff_t size_proc(thandle_t handle) {
  std::FILE* file = file_of(handle);
  const off_t at = ftello(file);
  if (at < 0 || fseeko(file, 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(file);
  fseeko(file, at, SEEK_SET);
  return end < 0 ? 0 : static_cast<toff_t>(end);
}
int map_proc(thandle_t handle, void** base, toff_t* size) {
  auto* stream = static_cast<Stream*>(handle);
  if (!stream->bytes) return 0;
  *base = stream->bytes.get();
  *size = stream->size;
  return 1;
}
void unmap_proc(thandle_t, void*, toff_t) {}

// The whole file into stream.bytes; false when it cannot be read or is over 4 GiB.
bool read_whole(Stream& stream) {
  const toff_t size = size_proc(&stream);
  if (size == 0 || size > (toff_t{1} << 32) || fseeko(stream.file, 0, SEEK_SET) != 0) return false;
  stream.bytes.reset(new (std::nothrow) uint8_t[size]);
  if (!stream.bytes || std::fread(stream.bytes.get(), 1, size, stream.file) != size) return false;
  stream.size = size;
  return fseeko(stream.file, 0, SEEK_SET) == 0;
}

int quiet(TIFF*, void*, const char*, const char*, va_list) {
  return 1;  // handled: libtiff's global handler (standard error) is not called
}

struct CloseTiff {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, CloseTiff>;

Tiff open_tiff(Stream& stream, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
  TIFF* tiff = TIFFClientOpenExt("image", mode, &stream, read_proc, write_proc, seek_proc,
                                 close_proc, size_proc, map_proc, unmap_proc, options);
  TIFFOpenOptionsFree(options);
  return Tiff(tiff);
}

// The most bytes one stored byte of a strip can decode to. Uncompressed: 1. PackBits: a 2-byte
// run repeats a byte 128 times, 64. LZW: a code of w bits (9 to 12) gives one table entry, whose
// string is at most as long as the table is (2^w entries), so at most 4096 bytes per 12 bits,
// under 2731 per byte. Deflate: 258 bytes per 2-bit length-and-distance code at best, zlib's
// 1032:1. JPEG (Huffman coded): every 8 x 8 block of every component costs at least 1 bit, 64
// samples of at most 2 bytes per bit, 1024 per byte. The other codecs (CCITT fax spends a bit on
// a blank row; LZMA, ZSTD, WebP and the arithmetic-coded JPEG have no useful floor): 4096, a
// limit we set rather than the codec's, far beyond what real files of those kinds reach.
uint64_t max_decoded_per_byte(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 64;
    case COMPRESSION_LZW:
      return 2731;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return 1032;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
      return 1024;
    default:
      return 4096;
  }
}

// Every strip (or tile) lies inside the file and holds enough bytes to decode to its declared
// size; else false with the reason, before anything of the picture's size is allocated.
bool data_can_fill(TIFF* tiff, uint64_t file_bytes) {
  uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG;
  uint32_t height = 0, rows_per_strip = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  const bool tiled = TIFFIsTiled(tiff) != 0;
  const char* kind = tiled ? "tile" : "strip";
  const uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  // Each strip needs at least one byte of the file.
  if (count == 0 || count > file_bytes) return failed("TIFF with a damaged %s table", kind);
  uint32_t strips_per_plane = count;
  if (!tiled) {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    if (rows_per_strip == 0 || rows_per_strip > height) rows_per_strip = height;
    strips_per_plane = (height - 1) / rows_per_strip + 1;
  }
  const uint64_t ratio = max_decoded_per_byte(compression);
  const uint64_t tile_bytes = tiled ? TIFFTileSize64(tiff) : 0;
  for (uint32_t k = 0; k < count; ++k) {
    int error = 0;
    const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, k, &error);
    const uint64_t bytes = error == 0 ? TIFFGetStrileByteCountWithErr(tiff, k, &error) : 0;
    if (error != 0 || bytes == 0 || offset >= file_bytes)
      return failed("TIFF %s %u of %u is missing", kind, k + 1, count);
    if (bytes > file_bytes - offset)
      return failed("TIFF %s %u of %u is cut short", kind, k + 1, count);
    uint64_t decoded = tile_bytes;
    if (!tiled) {
      const uint64_t first_row = uint64_t{k % strips_per_plane} * rows_per_strip;
      decoded = TIFFVStripSize64(
          tiff, static_cast<uint32_t>(std::min<uint64_t>(rows_per_strip, height - first_row)));
    }
    if (decoded == 0 || decoded > bytes * ratio)
      return failed("TIFF %s %u of %u holds too little data for its size", kind, k + 1, count);
  }
  return true;
}

// 8-bit RGB or RGBA (alpha unassociated) in strips, pixels interleaved, top row first.
bool plain_rgb(TIFF* tiff, int* samples) {
  uint16_t bits = 0, per_pixel = 0, photometric = 0, planar = PLANARCONFIG_CONTIG;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  if (!TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation) ||
      orientation != ORIENTATION_TOPLEFT ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &per_pixel) ||
      !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar))
    return false;
  if (bits != 8 || photometric != PHOTOMETRIC_RGB || planar != PLANARCONFIG_CONTIG ||
      TIFFIsTiled(tiff))
    return false;
  uint16_t extra_count = 0;
  uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  if (per_pixel == 3 && extra_count == 0) {
    *samples = 3;
    return true;
  }
  if (per_pixel == 4 && extra_count == 1 && extra != nullptr &&
      extra[0] == EXTRASAMPLE_UNASSALPHA) {
    *samples = 4;
    return true;
  }
  return false;
}

bool read_rows(TIFF* tiff, int samples, Dib& out) {
  const tmsize_t line = TIFFScanlineSize(tiff);
  if (line < static_cast<tmsize_t>(out.width) * samples) return false;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(line)]);
  if (!buffer) return false;
  for (int y = 0; y < out.height; ++y) {
    if (TIFFReadScanline(tiff, buffer.get(), static_cast<uint32_t>(y), 0) < 0)
      return failed("TIFF row %d of %d cannot be read", y + 1, out.height);
    uint8_t* row = out.row(out.height - 1 - y);
    const uint8_t* in = buffer.get();
    for (int x = 0; x < out.width; ++x, in += samples) {
      row[4 * x + 0] = in[2];
      row[4 * x + 1] = in[1];
      row[4 * x + 2] = in[0];
      row[4 * x + 3] = samples == 4 ? in[3] : 0xFF;
    }
  }
  return true;
}

// libtiff's RGBA reader: packed R, G, B, A bytes (premultiplied), bottom row first, straight into
// the bitmap's rows (32-bit rows have no padding), then put in B, G, R, A order with the alpha
// taken back out of the colours.
bool read_rgba(TIFF* tiff, Dib& out) {
  auto* raster = reinterpret_cast<uint32_t*>(out.bits);
  if (!TIFFReadRGBAImageOriented(tiff, static_cast<uint32_t>(out.width),
                                 static_cast<uint32_t>(out.height), raster, ORIENTATION_BOTLEFT, 1))
    return false;
  for (int y = 0; y < out.height; ++y) {
    uint8_t* row = out.row(y);
    for (int x = 0; x < out.width; ++x) {
      uint8_t* p = row + 4 * x;
      const uint32_t a = p[3];
      uint32_t r = p[0], g = p[1], b = p[2];
      if (a != 0xFF && a != 0) {
        r = (r * 255 + a / 2) / a;
        g = (g * 255 + a / 2) / a;
        b = (b * 255 + a / 2) / a;
      }
      p[0] = static_cast<uint8_t>(b > 255 ? 255 : b);
      p[1] = static_cast<uint8_t>(g > 255 ? 255 : g);
      p[2] = static_cast<uint8_t>(r > 255 ? 255 : r);
    }
  }
  return true;
}

}  // namespace

bool decode_tiff(std::FILE* file, Dib& out) noexcept {
  Stream stream;
  stream.file = file;
  if (!read_whole(stream)) return failed("cannot read the TIFF file");
  Tiff tiff = open_tiff(stream, "r");
  if (!tiff) return failed("damaged TIFF header");
  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0)
    return failed("TIFF without a picture size");
  if (uint64_t{width} * height > uint64_t{kMaxDecodedPixels})
    return failed("TIFF picture too large (%u x %u)", width, height);
  if (!data_can_fill(tiff.get(), stream.size)) return false;
  char why[1024] = "";
  int samples = 0;
  const bool plain = plain_rgb(tiff.get(), &samples);
  if (!plain && !TIFFRGBAImageOK(tiff.get(), why)) return failed("a TIFF layout we do not read");
  if (!dib_make(out, static_cast<int>(width), static_cast<int>(height), 32) ||
      out.pitch != out.width * 4)
    return failed("out of memory");
  if (plain ? read_rows(tiff.get(), samples, out) : read_rgba(tiff.get(), out)) return true;
  return failed("damaged TIFF data");
}

bool encode_tiff(std::FILE* file, const Dib& dib) noexcept {
  if (dib.bits == nullptr || dib.bpp != 32) return false;
  bool opaque = true;
  for (int y = 0; y < dib.height && opaque; ++y)
    for (int x = 0; x < dib.width; ++x)
      if (dib.row(y)[4 * x + 3] != 0xFF) {
        opaque = false;
        break;
      }
  const int samples = opaque ? 3 : 4;
  Stream stream;
  stream.file = file;
  Tiff tiff = open_tiff(stream, "w");
  if (!tiff) return false;
  TIFF* t = tiff.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(dib.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(dib.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (!opaque) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  const size_t line = static_cast<size_t>(dib.width) * samples;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[line]);
  if (!buffer) return false;
  for (int y = 0; y < dib.height; ++y) {
    const uint8_t* row = dib.row(dib.height - 1 - y);
    uint8_t* o = buffer.get();
    for (int x = 0; x < dib.width; ++x, o += samples) {
      o[0] = row[4 * x + 2];
      o[1] = row[4 * x + 1];
      o[2] = row[4 * x + 0];
      if (samples == 4) o[3] = row[4 * x + 3];
    }
    if (TIFFWriteScanline(t, buffer.get(), static_cast<uint32_t>(y), 0) < 0) return false;
  }
  return TIFFFlush(t) == 1;
}

}  // namespace zq
