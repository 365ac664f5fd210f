// ZQ_Bitmap: image objects holding one device-independent bitmap, and their file I/O.
//
// Default colour tables of a new bitmap (entries blue, green, red, 0):
//   1 bit:  black, white;
//   4 bits: the 16 standard VGA colours in their usual order (black, dark red, dark green,
//           dark yellow, dark blue, dark magenta, dark cyan, light grey, grey, red, green,
//           yellow, blue, magenta, cyan, white);
//   8 bits: a grey ramp, entry i = (i, i, i).
// A host may overwrite them through ImageGetHeader.
//
// Sizes: a pitch or pixel byte count must fit a signed 32-bit value, so that pitch x row, as
// callers compute it in 32-bit arithmetic, never overflows.
//
// Calls on different objects may run concurrently: the one state they share, the kept large
// blocks below, has a lock of its own.
#include "qorimaging/ZQ_Bitmap.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/bitmap/dib.h"
#include "platform/bitmap/exif_edit.h"
#include "platform/os/os.h"

namespace zq {
namespace {

constexpr int64_t kMaxBytes = 0x7FFFFFFF;

void put_u16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
  put_u16(p, v);
  put_u16(p + 2, v >> 16);
}

// The 16-colour table as 0xRRGGBB.
constexpr uint32_t kVga16[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                 0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

void write_default_colour_table(uint8_t* table, int bpp) {
  for (int i = 0; i < (1 << bpp); ++i) {
    uint32_t rgb = 0;
    if (bpp == 1) rgb = i ? 0xFFFFFF : 0;
    if (bpp == 4) rgb = kVga16[i];
    if (bpp == 8) rgb = static_cast<uint32_t>(i) * 0x010101u;
    put_u32(table + 4 * i, rgb);  // little-endian 0x00RRGGBB is bytes B, G, R, 0
  }
}

Dib* as_dib(void* image) {
  return static_cast<Dib*>(image);
}

// The calling thread's reason for its last failed ImageLoad or ImageSave; "" after a success.
thread_local char t_reason[256];

void clear_reason() {
  t_reason[0] = '\0';
}

// The reason of a failed open or create, from errno.
const char* open_error(int error) {
  switch (error) {
    case ENOENT:
      return "no such file";
    case ENOTDIR:
      return "a part of the path is not a folder";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EISDIR:
      return "a folder has that name";
    case ENOSPC:
      return "no space left on the device";
    case EROFS:
      return "read-only file system";
    case EMFILE:
    case ENFILE:
      return "too many open files";
    case ENAMETOOLONG:
      return "the name is too long";
    default:
      return nullptr;
  }
}

// UTF-16 to UTF-8; false for a null path or a lone surrogate.
bool utf16_to_utf8(const QORWCHAR* text, std::string& out) {
  if (text == nullptr) return false;
  out.clear();
  for (const QORWCHAR* p = text; *p != 0; ++p) {
    uint32_t c = static_cast<uint16_t>(*p);
    if (c >= 0xD800 && c < 0xE000) {
      const uint32_t low = static_cast<uint16_t>(p[1]);
      if (c >= 0xDC00 || low < 0xDC00 || low >= 0xE000) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++p;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}

// MIME types compare without regard to ASCII case.
bool mime_is(const QORWCHAR* mime, const char* name) {
  for (;; ++mime, ++name) {
    uint32_t c = static_cast<uint16_t>(*mime);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c != static_cast<unsigned char>(*name)) return false;
    if (c == 0) return true;
  }
}

// Opens the file of a path already checked by utf16_to_utf8 for writing, not inherited by child
// processes: by its UTF-8 name, or on Windows (whose C runtime takes wide names) by the wide path.
std::FILE* open_for_writing(const QORWCHAR* path, const std::string& name) {
#ifdef _WIN32
  (void)name;
  return _wfopen(path, L"wbN");
#else
  (void)path;
  return std::fopen(name.c_str(), "wbe");
#endif
}

void remove_path(const QORWCHAR* path, const std::string& name) {
#ifdef _WIN32
  (void)name;
  _wremove(path);
#else
  (void)path;
  std::remove(name.c_str());
#endif
}

enum class Format { kUnknown, kPng, kJpeg, kBmp, kTiff, kGif };

Format sniff(std::FILE* file) {
  uint8_t magic[8] = {};
  const size_t got = std::fread(magic, 1, sizeof magic, file);
  if (std::fseek(file, 0, SEEK_SET) != 0) return Format::kUnknown;
  static constexpr uint8_t kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (got == 8 && std::memcmp(magic, kPngMagic, 8) == 0) return Format::kPng;
  if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return Format::kJpeg;
  if (got >= 2 && magic[0] == 'B' && magic[1] == 'M') return Format::kBmp;
  // TIFF: the byte order, then 42 (43 for BigTIFF) in that order; GIF: its signature.
  const bool tiff_ii =
      magic[0] == 'I' && magic[1] == 'I' && (magic[2] == 42 || magic[2] == 43) && magic[3] == 0;
  const bool tiff_mm =
      magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43);
  if (got >= 4 && (tiff_ii || tiff_mm)) return Format::kTiff;
  if (got >= 6 && (std::memcmp(magic, "GIF87a", 6) == 0 || std::memcmp(magic, "GIF89a", 6) == 0))
    return Format::kGif;
  return Format::kUnknown;
}

int load(Dib& dib, const QORWCHAR* path) {
  Dib decoded;
  bool ok = false;
  std::string name;
  if (!utf16_to_utf8(path, name)) failed("not a valid path");
  // A regular file only, opened without waiting (a FIFO without a writer would block), by the
  // exact name the path gives or not at all.
  errno = 0;
  std::FILE* file = path != nullptr ? qor::os::open_regular_file(path) : nullptr;
  if (file == nullptr) {
    const char* why = open_error(errno);
    failed("%s", why != nullptr ? why : errno == 0 ? "not a regular file" : "cannot open the file");
  } else {
    const Format format = sniff(file);
    switch (format) {
      case Format::kPng:
        ok = decode_png(file, decoded);
        break;
      case Format::kJpeg:
        ok = decode_jpeg(file, decoded);
        break;
      case Format::kBmp:
        ok = decode_bmp(file, decoded);
        break;
      case Format::kTiff:
        ok = decode_tiff(file, decoded);
        break;
      case Format::kGif:
        ok = decode_gif(file, decoded);
        break;
      case Format::kUnknown:
        failed("not a picture file we read (PNG, JPEG, BMP, TIFF or GIF)");
        break;
    }
    std::fclose(file);
    // Kept only when the decoder gave no reason of its own.
    static constexpr const char* kNames[] = {"", "PNG", "JPEG", "BMP", "TIFF", "GIF"};
    if (!ok) failed("damaged %s file", kNames[static_cast<int>(format)]);
  }
  if (!ok) dib_discard(decoded);
  dib_replace(dib, decoded);  // a failed load leaves the object without a bitmap
  return ok ? 1 : 0;
}

// Splits "type/subtype; quality=N" into the bare type and N (1 to 100); without the parameter
// *quality is 0. False for any other parameter or a bad value.
bool split_mime(const QORWCHAR* mime, std::u16string* type, int* quality) {
  std::u16string text;
  for (; *mime != 0; ++mime)
    text.push_back(static_cast<char16_t>(*mime));
  const std::size_t semicolon = text.find(u';');
  *type = text.substr(0, semicolon);
  *quality = 0;
  if (semicolon == std::u16string::npos) return true;
  std::size_t at = text.find_first_not_of(u' ', semicolon + 1);
  static constexpr char16_t kName[] = u"quality=";
  if (at == std::u16string::npos || text.compare(at, 8, kName) != 0) return false;
  at += 8;
  if (at == text.size() || text.size() - at > 3) return false;
  for (; at < text.size(); ++at) {
    if (text[at] < u'0' || text[at] > u'9') return false;
    *quality = *quality * 10 + (text[at] - u'0');
  }
  return *quality >= 1 && *quality <= 100;
}

int save(const Dib& dib, const QORWCHAR* path, const QORWCHAR* mime_type) {
  if (dib.bits == nullptr) return failed("the object holds no picture");
  std::string type_name;
  if (mime_type == nullptr || !utf16_to_utf8(mime_type, type_name)) return failed("no type given");
  std::u16string bare_type;
  int quality = 0;
  if (!split_mime(mime_type, &bare_type, &quality))
    return failed("unknown type '%.200s'", type_name.c_str());
  const auto* mime = reinterpret_cast<const QORWCHAR*>(bare_type.c_str());
  bool (*encode)(std::FILE*, const Dib&) noexcept = nullptr;
  if (mime_is(mime, "image/png")) encode = encode_png;
  if (mime_is(mime, "image/jpeg")) encode = encode_jpeg;
  if (mime_is(mime, "image/bmp")) encode = encode_bmp;
  if (mime_is(mime, "image/tiff")) encode = encode_tiff;
  if (encode == nullptr) return failed("unknown type '%.200s'", type_name.c_str());
  if (quality != 0 && encode != encode_jpeg) return failed("a quality applies to image/jpeg only");
  if (encode != encode_bmp && dib.bpp != 32)
    return failed("this type needs 32 bits per pixel, the picture has %d", dib.bpp);
  std::string name;
  if (!utf16_to_utf8(path, name)) return failed("not a valid path");
  std::FILE* file = open_for_writing(path, name);
  if (file == nullptr) {
    const int error = errno;
    const char* why = error == ENOENT ? "no such folder" : open_error(error);
    if (why != nullptr) return failed("cannot create the file (%s)", why);
    return failed("cannot create the file");
  }
  struct stat status;
  const bool regular = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
  bool ok = quality != 0 ? encode_jpeg_at(file, dib, quality) : encode(file, dib);
  const bool encoded = ok;
  ok = std::fflush(file) == 0 && ok && std::ferror(file) == 0;
  const int error = errno;
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    const int last = error != 0 ? error : errno;
    const char* why = open_error(last);
    if (why != nullptr && last != ENOENT)
      failed("cannot write the file (%s)", why);
    else
      failed(encoded ? "cannot write the file" : "the encoder failed");
  }
  // No half-written file is left behind; a device or pipe is never unlinked.
  if (!ok && regular) remove_path(path, name);
  return ok ? 1 : 0;
}

int remake(void* image, int width, int height, int bpp) {
  Dib* dib = as_dib(image);
  if (dib == nullptr) return 0;
  Dib old = *dib;
  *dib = Dib{};
  const bool ok = dib_make(*dib, width, height, bpp, &old);
  dib_free(old);
  return ok ? 1 : 0;
}

// ImageLoadScaled: a JPEG through its scaled decoder, anything else as ImageLoad.
int load_scaled(Dib& dib, const QORWCHAR* path, int min_width, int min_height) {
  std::FILE* file = path != nullptr ? qor::os::open_regular_file(path) : nullptr;
  if (file == nullptr || sniff(file) != Format::kJpeg) {
    if (file != nullptr) std::fclose(file);
    return load(dib, path);
  }
  Dib decoded;
  const bool ok = decode_jpeg_scaled(file, decoded, min_width, min_height);
  std::fclose(file);
  if (!ok) {
    failed("damaged JPEG file");  // kept only when the decoder gave no reason of its own
    dib_discard(decoded);
  }
  dib_replace(dib, decoded);
  return ok ? 1 : 0;
}

// ImageReadMetadata: the header of a JPEG or PNG file.
int read_metadata(Dib& dib, const QORWCHAR* path) {
  std::FILE* file = qor::os::open_regular_file(path);
  if (file == nullptr) return 0;
  const Format format = sniff(file);
  Dib read;
  const bool ok = (format == Format::kJpeg && read_jpeg_metadata(file, read)) ||
                  (format == Format::kPng && read_png_metadata(file, read));
  std::fclose(file);
  if (ok) dib.metadata = std::move(read.metadata);
  return ok ? 1 : 0;
}

using MetadataField = std::vector<uint8_t> Metadata::*;
MetadataField metadata_field(int kind) {
  return kind == ZQ_METADATA_EXIF  ? &Metadata::exif
         : kind == ZQ_METADATA_ICC ? &Metadata::icc
                                   : nullptr;
}

// A copy of the object's metadata for changing (empty when it has none); the change is put back
// with set_metadata. Throws std::bad_alloc.
Metadata metadata_copy(const Dib& dib) {
  return dib.metadata ? *dib.metadata : Metadata{};
}
void set_metadata(Dib& dib, Metadata metadata) {
  if (metadata.exif.empty() && metadata.icc.empty())
    dib.metadata.reset();
  else
    dib.metadata = std::make_shared<const Metadata>(std::move(metadata));
}

}  // namespace

namespace {

// Blocks from this size up are beyond the C library's largest reused heap block: each comes from
// fresh pages and goes back to the system when freed, and faulting fresh pages in costs several
// times what clearing warm memory does (a 3840 x 2160 x 4 bitmap is just below; 4096 x 2304 x 4
// is above). The last kKeptBlocks such blocks freed are kept and handed out again, cleared, to a
// request of more than half their size; the rest go back to the system.
constexpr std::size_t kKeptBlockBytes = std::size_t{32} << 20;
constexpr int kKeptBlocks = 2;

struct KeptBlock {
  void* raw = nullptr;
  std::size_t bytes = 0;
};

class KeptBlocks {
 public:
  ~KeptBlocks() {
    for (KeptBlock& kept : blocks_)
      std::free(kept.raw);
  }
  // A kept block of at least `bytes` and at most twice that, or none.
  KeptBlock take(std::size_t bytes) noexcept {
    const std::lock_guard<std::mutex> hold(lock_);
    for (KeptBlock& kept : blocks_)
      if (kept.raw != nullptr && kept.bytes >= bytes && kept.bytes / 2 <= bytes)
        return std::exchange(kept, KeptBlock{});
    return {};
  }
  // Keeps `block`, freeing the oldest kept one when every place is taken.
  void keep(KeptBlock block) noexcept {
    KeptBlock evicted;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      evicted = blocks_[next_];
      blocks_[next_] = block;
      next_ = (next_ + 1) % kKeptBlocks;
    }
    std::free(evicted.raw);
  }

 private:
  std::mutex lock_;
  KeptBlock blocks_[kKeptBlocks];
  int next_ = 0;
};

KeptBlocks g_kept_blocks;

// calloc rather than new + memset: a block below the kept size comes from freed heap memory that
// the C library clears. The block starts on a 64-byte boundary 16 to 64 bytes into the
// allocation; the allocation's address and size are kept in the 16 bytes before it.
uint8_t* allocate_zeroed(std::size_t bytes) noexcept {
  const std::size_t raw_bytes = bytes + 64;
  KeptBlock kept;
  if (raw_bytes >= kKeptBlockBytes) kept = g_kept_blocks.take(raw_bytes);
  auto* raw = static_cast<uint8_t*>(kept.raw);
  if (raw != nullptr) {
    std::memset(raw, 0, raw_bytes);
  } else {
    raw = static_cast<uint8_t*>(std::calloc(raw_bytes, 1));
    if (raw == nullptr) return nullptr;
    kept.bytes = raw_bytes;
  }
  uint8_t* block = raw + (64 - reinterpret_cast<uintptr_t>(raw) % 64);
  std::memcpy(block - sizeof(void*), &raw, sizeof(void*));
  std::memcpy(block - 2 * sizeof(void*), &kept.bytes, sizeof(std::size_t));
  return block;
}

// Frees a block, keeping a large one for reuse when `keep` says so.
void release(uint8_t* block, bool keep = true) noexcept {
  if (block == nullptr) return;
  KeptBlock freed;
  std::memcpy(&freed.raw, block - sizeof(void*), sizeof(void*));
  std::memcpy(&freed.bytes, block - 2 * sizeof(void*), sizeof(std::size_t));
  if (keep && freed.bytes >= kKeptBlockBytes)
    g_kept_blocks.keep(freed);
  else
    std::free(freed.raw);
}

}  // namespace

bool dib_make(Dib& dib, int width, int height, int bpp, Dib* reusable) noexcept {
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (width < 0 || height < 0) return false;
  const int64_t pitch = (int64_t{width} * bpp + 31) / 32 * 4;
  // Pitch first: pitch x height of two unchecked values could overflow 64 bits.
  if (pitch > kMaxBytes || (pitch > 0 && height > kMaxBytes / pitch)) return false;
  const int64_t bytes = pitch * height;
  const int64_t pixel_offset = (header_bytes(bpp) + 63) / 64 * 64;
  const size_t total = static_cast<size_t>((pixel_offset + bytes + 63) / 64 * 64);
  uint8_t* block = nullptr;
  // A bitmap re-made at a size close to its old one keeps its block, cleared: clearing warm
  // memory costs less than faulting in the fresh pages of a new large allocation each call.
  if (reusable != nullptr && reusable->block != nullptr && total <= reusable->capacity &&
      total >= reusable->capacity / 2) {
    block = reusable->block;
    std::memset(block, 0, total);
    *reusable = Dib{};
  } else {
    block = allocate_zeroed(total);
  }
  if (block == nullptr) return false;
  put_u32(block + 0, kInfoHeaderBytes);
  put_u32(block + 4, static_cast<uint32_t>(width));
  put_u32(block + 8, static_cast<uint32_t>(height));
  put_u16(block + 12, 1);
  put_u16(block + 14, static_cast<uint32_t>(bpp));
  put_u32(block + 20, static_cast<uint32_t>(bytes));  // compression (16) and the rest stay 0
  if (bpp <= 8) write_default_colour_table(block + kInfoHeaderBytes, bpp);
  dib.block = block;
  dib.bits = bytes > 0 ? block + pixel_offset : nullptr;
  dib.width = width;
  dib.height = height;
  dib.bpp = bpp;
  dib.pitch = static_cast<int>(pitch);
  dib.capacity = total;
  return true;
}

void dib_free(Dib& dib) noexcept {
  release(dib.block);
  dib = Dib{};
}

// A failed decode's block goes back to the system: kept, it would be cleared in full by the
// next large request and stay resident, whatever size the damaged file made us allocate.
void dib_discard(Dib& dib) noexcept {
  release(dib.block, false);
  dib = Dib{};
}

bool failed(const char* format, ...) noexcept {
  if (t_reason[0] != '\0') return false;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(t_reason, sizeof t_reason, format, arguments);
  va_end(arguments);
  return false;
}

void dib_replace(Dib& to, Dib& from) noexcept {
  if (&to == &from) return;
  dib_free(to);
  to = from;
  from = Dib{};
}

}  // namespace zq

using zq::as_dib;
using zq::Dib;

extern "C" {

ZQ_BITMAP_API void* ImageCreate(void) {
  return new (std::nothrow) Dib{};
}

ZQ_BITMAP_API void ImageDestroy(void* image) {
  if (image == nullptr) return;
  zq::dib_free(*as_dib(image));
  delete as_dib(image);
}

ZQ_BITMAP_API int ImageLoad(void* image, const QORWCHAR* path) {
  zq::clear_reason();
  if (image == nullptr) return zq::failed("no image object");
  try {
    return zq::load(*as_dib(image), path);
  } catch (...) {  // the path's UTF-8 copy ran out of memory
    zq::dib_free(*as_dib(image));
    return zq::failed("out of memory");
  }
}

ZQ_BITMAP_API int ImageSave(void* image, const QORWCHAR* path, const QORWCHAR* mime_type) {
  zq::clear_reason();
  if (image == nullptr) return zq::failed("no image object");
  try {
    return zq::save(*as_dib(image), path, mime_type);
  } catch (...) {
    return zq::failed("out of memory");
  }
}

ZQ_BITMAP_API const char* ImageGetLastError(void) {
  return zq::t_reason;
}

ZQ_BITMAP_API int ImageAllocate(void* image, int width, int height, int bits_per_pixel) {
  return zq::remake(image, width, height, bits_per_pixel);
}

ZQ_BITMAP_API void* ImageGetHeader(void* image) {
  return image != nullptr ? as_dib(image)->block : nullptr;
}
ZQ_BITMAP_API void* ImageGetBits(void* image) {
  return image != nullptr ? as_dib(image)->bits : nullptr;
}
ZQ_BITMAP_API int ImageGetPitch(void* image) {
  return image != nullptr ? as_dib(image)->pitch : 0;
}
ZQ_BITMAP_API int ImageGetBitCount(void* image) {
  return image != nullptr ? as_dib(image)->bpp : 0;
}
ZQ_BITMAP_API int ImageGetWidth(void* image) {
  return image != nullptr ? as_dib(image)->width : 0;
}
ZQ_BITMAP_API int ImageGetHeight(void* image) {
  return image != nullptr ? as_dib(image)->height : 0;
}

ZQ_BITMAP_API int ImageFill(void* image, uint32_t value) {
  if (image == nullptr) return 0;
  const Dib& dib = *as_dib(image);
  if (dib.bits == nullptr || dib.bpp != 32) return 0;
  for (int r = 0; r < dib.height; ++r) {
    uint8_t* row = dib.row(r);
    for (int x = 0; x < dib.width; ++x)
      std::memcpy(row + 4 * x, &value, 4);
  }
  return 1;
}

ZQ_BITMAP_API int ImageSetContent(void* image, int width, int height, const void* data) {
  if (image == nullptr) return 0;
  // Made aside first: the data may be the object's own pixels.
  Dib fresh;
  const bool ok = zq::dib_make(fresh, width, height, 32);
  if (ok && data != nullptr && fresh.bits != nullptr)
    std::memcpy(fresh.bits, data, static_cast<size_t>(fresh.pitch) * fresh.height);
  zq::dib_replace(*as_dib(image), fresh);
  return ok ? 1 : 0;
}

ZQ_BITMAP_API int ImageReset(void* image, int width, int height, void* /*pointer*/,
                             int bits_per_pixel) {
  return zq::remake(image, width, height, bits_per_pixel);
}

ZQ_BITMAP_API int ImageLoadScaled(void* image, const QORWCHAR* path, int min_width,
                                  int min_height) {
  zq::clear_reason();
  if (image == nullptr) return zq::failed("no image object");
  try {
    return zq::load_scaled(*as_dib(image), path, min_width, min_height);
  } catch (...) {
    zq::dib_free(*as_dib(image));
    return zq::failed("out of memory");
  }
}

ZQ_BITMAP_API int ImageReadMetadata(void* image, const QORWCHAR* path) {
  if (image == nullptr) return 0;
  try {
    return zq::read_metadata(*as_dib(image), path);
  } catch (...) {
    return 0;
  }
}

ZQ_BITMAP_API int ImageGetMetadata(void* image, int kind, void* buffer, int size) {
  const auto field = zq::metadata_field(kind);
  if (image == nullptr || field == nullptr || size < 0 || (buffer == nullptr && size > 0))
    return -1;
  const auto& metadata = as_dib(image)->metadata;
  if (!metadata) return 0;
  const std::vector<uint8_t>& bytes = (*metadata).*field;
  if (bytes.size() > 0x7FFFFFFF) return -1;
  if (!bytes.empty() && static_cast<std::size_t>(size) >= bytes.size())
    std::memcpy(buffer, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

ZQ_BITMAP_API int ImageSetMetadata(void* image, int kind, const void* data, int size) {
  const auto field = zq::metadata_field(kind);
  if (image == nullptr || field == nullptr || size < 0 || (data == nullptr && size > 0)) return 0;
  try {
    zq::Metadata metadata = zq::metadata_copy(*as_dib(image));
    const auto* bytes = static_cast<const uint8_t*>(data);
    (metadata.*field).assign(bytes, bytes + size);
    zq::set_metadata(*as_dib(image), std::move(metadata));
  } catch (...) {
    return 0;
  }
  return 1;
}

ZQ_BITMAP_API int ImageCopyMetadata(void* dst, void* src) {
  if (dst == nullptr || src == nullptr) return 0;
  as_dib(dst)->metadata = as_dib(src)->metadata;  // shared: no copy of the bytes, cannot fail
  return 1;
}

ZQ_BITMAP_API int ImageSetExifOrientation(void* image, int orientation) {
  if (image == nullptr || orientation < 1 || orientation > 8 || !as_dib(image)->metadata) return 0;
  try {
    zq::Metadata metadata = zq::metadata_copy(*as_dib(image));
    if (!zq::exif_set_orientation(metadata.exif, orientation)) return 0;
    zq::set_metadata(*as_dib(image), std::move(metadata));
  } catch (...) {
    return 0;
  }
  return 1;
}

ZQ_BITMAP_API int ImageDropExifThumbnail(void* image) {
  if (image == nullptr) return 0;
  if (!as_dib(image)->metadata || as_dib(image)->metadata->exif.empty()) return 1;
  try {
    zq::Metadata metadata = zq::metadata_copy(*as_dib(image));
    if (!zq::exif_drop_thumbnail(metadata.exif)) return 0;
    zq::set_metadata(*as_dib(image), std::move(metadata));
  } catch (...) {
    return 0;
  }
  return 1;
}

}  // extern "C"
