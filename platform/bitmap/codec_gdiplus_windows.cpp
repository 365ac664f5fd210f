// PNG, JPEG, TIFF and GIF through the system's own codecs (GDI+), the Windows counterpart of the
// libpng, libjpeg, libtiff and giflib codecs (a TIFF's first page, a GIF's first frame).
// Decoding gives 8-bit BGRA with straight alpha (alpha 255 where the file has none), no colour
// management; the file's top row lands in the last memory row. Encoding writes
// straight-alpha RGBA PNG and TIFF, and JPEG at quality 90 (alpha dropped).
//
// Each call runs in its own GDI+ session (start-up and shut-down are reference-counted by the
// runtime), so the library keeps no state and needs no work in its entry point.
#include <windows.h>
// windows.h first: gdiplus.h relies on its types.
#include <gdiplus.h>
#include <objbase.h>

#include <cstring>
#include <memory>
#include <new>

#include "platform/bitmap/dib.h"

namespace zq {
namespace {

namespace gdip = Gdiplus::DllExports;
using Gdiplus::Ok;

// Quality parameter of the JPEG encoder: {1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}.
constexpr GUID kEncoderQuality = {
    0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};
constexpr long kMaxFileBytes = 0x7FFFFFFF;

class GdiplusSession {
 public:
  GdiplusSession() {
    Gdiplus::GdiplusStartupInput input(nullptr, FALSE, FALSE);
    ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Ok;
  }
  ~GdiplusSession() {
    if (ok_) Gdiplus::GdiplusShutdown(token_);
  }
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  bool ok() const { return ok_; }

 private:
  ULONG_PTR token_ = 0;
  bool ok_ = false;
};

struct ReleaseStream {
  void operator()(IStream* stream) const { stream->Release(); }
};
using Stream = std::unique_ptr<IStream, ReleaseStream>;

struct DisposeImage {
  void operator()(Gdiplus::GpBitmap* bitmap) const { gdip::GdipDisposeImage(bitmap); }
};
using Bitmap = std::unique_ptr<Gdiplus::GpBitmap, DisposeImage>;

// The rest of the file from its current position, in a stream of its own.
Stream read_into_stream(std::FILE* file) {
  const long start = std::ftell(file);
  if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) return nullptr;
  const long end = std::ftell(file);
  if (end <= start || end > kMaxFileBytes || std::fseek(file, start, SEEK_SET) != 0) return nullptr;
  const size_t size = static_cast<size_t>(end - start);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (memory == nullptr) return nullptr;
  void* bytes = GlobalLock(memory);
  const bool read = bytes != nullptr && std::fread(bytes, 1, size, file) == size;
  if (bytes != nullptr) GlobalUnlock(memory);
  IStream* stream = nullptr;
  // On success the stream owns the memory and frees it on its last release.
  if (!read || CreateStreamOnHGlobal(memory, TRUE, &stream) != S_OK) {
    GlobalFree(memory);
    return nullptr;
  }
  return Stream(stream);
}

bool decode(std::FILE* file, Dib& out) {
  GdiplusSession session;
  if (!session.ok()) return false;
  Stream stream = read_into_stream(file);
  if (!stream) return false;
  Gdiplus::GpBitmap* raw = nullptr;
  if (gdip::GdipCreateBitmapFromStream(stream.get(), &raw) != Ok || raw == nullptr) return false;
  Bitmap bitmap(raw);
  UINT width = 0, height = 0;
  if (gdip::GdipGetImageWidth(bitmap.get(), &width) != Ok ||
      gdip::GdipGetImageHeight(bitmap.get(), &height) != Ok)
    return false;
  if (width == 0 || height == 0 || int64_t{width} * height > kMaxDecodedPixels) return false;
  if (!dib_make(out, static_cast<int>(width), static_cast<int>(height), 32)) return false;
  const Gdiplus::GpRect rect(0, 0, static_cast<INT>(width), static_cast<INT>(height));
  Gdiplus::BitmapData data{};
  if (gdip::GdipBitmapLockBits(bitmap.get(), &rect, Gdiplus::ImageLockModeRead,
                               PixelFormat32bppARGB, &data) != Ok)
    return false;
  const auto* top = static_cast<const uint8_t*>(data.Scan0);
  for (int r = 0; r < out.height; ++r)  // file row r is memory row height - 1 - r
    std::memcpy(out.row(out.height - 1 - r), top + static_cast<ptrdiff_t>(r) * data.Stride,
                static_cast<size_t>(out.width) * 4);
  return gdip::GdipBitmapUnlockBits(bitmap.get(), &data) == Ok;
}

bool find_encoder(const wchar_t* mime, CLSID* clsid) {
  UINT count = 0, bytes = 0;
  if (gdip::GdipGetImageEncodersSize(&count, &bytes) != Ok || count == 0) return false;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]);
  if (!buffer) return false;
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.get());
  if (gdip::GdipGetImageEncoders(count, bytes, codecs) != Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (codecs[i].MimeType != nullptr && _wcsicmp(codecs[i].MimeType, mime) == 0) {
      *clsid = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

bool encode(std::FILE* file, const Dib& dib, const wchar_t* mime, ULONG quality) {
  if (dib.bpp != 32 || dib.bits == nullptr) return false;
  GdiplusSession session;
  if (!session.ok()) return false;
  CLSID clsid;
  if (!find_encoder(mime, &clsid)) return false;
  Gdiplus::GpBitmap* raw = nullptr;
  if (gdip::GdipCreateBitmapFromScan0(dib.width, dib.height, 0, PixelFormat32bppARGB, nullptr,
                                      &raw) != Ok ||
      raw == nullptr)
    return false;
  Bitmap bitmap(raw);
  const Gdiplus::GpRect rect(0, 0, dib.width, dib.height);
  Gdiplus::BitmapData data{};
  if (gdip::GdipBitmapLockBits(bitmap.get(), &rect, Gdiplus::ImageLockModeWrite,
                               PixelFormat32bppARGB, &data) != Ok)
    return false;
  auto* top = static_cast<uint8_t*>(data.Scan0);
  for (int r = 0; r < dib.height; ++r)
    std::memcpy(top + static_cast<ptrdiff_t>(r) * data.Stride, dib.row(dib.height - 1 - r),
                static_cast<size_t>(dib.width) * 4);
  if (gdip::GdipBitmapUnlockBits(bitmap.get(), &data) != Ok) return false;

  IStream* raw_stream = nullptr;
  if (CreateStreamOnHGlobal(nullptr, TRUE, &raw_stream) != S_OK) return false;
  Stream stream(raw_stream);
  Gdiplus::EncoderParameters parameters{};
  parameters.Count = 1;
  parameters.Parameter[0].Guid = kEncoderQuality;
  parameters.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
  parameters.Parameter[0].NumberOfValues = 1;
  parameters.Parameter[0].Value = &quality;
  if (gdip::GdipSaveImageToStream(bitmap.get(), stream.get(), &clsid,
                                  quality != 0 ? &parameters : nullptr) != Ok)
    return false;

  LARGE_INTEGER zero{};
  ULARGE_INTEGER size{};
  if (stream->Seek(zero, STREAM_SEEK_CUR, &size) != S_OK || size.QuadPart == 0) return false;
  HGLOBAL memory = nullptr;
  if (GetHGlobalFromStream(stream.get(), &memory) != S_OK) return false;
  const void* bytes = GlobalLock(memory);
  if (bytes == nullptr) return false;
  const size_t length = static_cast<size_t>(size.QuadPart);
  const bool written = std::fwrite(bytes, 1, length, file) == length;
  GlobalUnlock(memory);
  return written;
}

}  // namespace

bool decode_png(std::FILE* file, Dib& out) noexcept {
  return decode(file, out);
}

bool decode_jpeg(std::FILE* file, Dib& out) noexcept {
  return decode(file, out);
}

// GDI+ decodes at full size only.
bool decode_jpeg_scaled(std::FILE* file, Dib& out, int /*min_width*/, int /*min_height*/) noexcept {
  return decode(file, out);
}

// GDI+ keeps no metadata with the bitmap.
bool read_jpeg_metadata(std::FILE* /*file*/, Dib& /*out*/) noexcept {
  return false;
}
bool read_png_metadata(std::FILE* /*file*/, Dib& /*out*/) noexcept {
  return false;
}

bool decode_tiff(std::FILE* file, Dib& out) noexcept {
  return decode(file, out);
}

bool decode_gif(std::FILE* file, Dib& out) noexcept {
  return decode(file, out);
}

bool encode_tiff(std::FILE* file, const Dib& dib) noexcept {
  return encode(file, dib, L"image/tiff", 0);
}

bool encode_png(std::FILE* file, const Dib& dib) noexcept {
  return encode(file, dib, L"image/png", 0);
}

bool encode_jpeg(std::FILE* file, const Dib& dib) noexcept {
  return encode(file, dib, L"image/jpeg", 90);
}

bool encode_jpeg_at(std::FILE* file, const Dib& dib, int quality) noexcept {
  return encode(file, dib, L"image/jpeg", static_cast<ULONG>(quality));
}

}  // namespace zq
