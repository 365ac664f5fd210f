// JPEG section reader and EXIF parser.
//
// Walks the marker sections of a JPEG stream from its start to the start-of-scan section,
// keeps the sections it needs in memory and fills an ExifScan from three kinds of section:
// the frame header (size, colour, process), the first comment section, and every APP1 section
// that starts with "Exif" (a TIFF block of image file directories). The compressed image data
// are never read.
//
// One reader serves one stream: construct it over a zero-filled ExifScan, scan once, read the
// record, destroy. The thumbnail pointer of the record points into a held section and is valid
// until the reader is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "qorimaging/QORImaging.h"

namespace qor {

// What the reader fills: the public record, then where the embedded thumbnail lies. The caller
// zero-fills the whole of it before the scan; the reader writes only what it finds.
struct ExifScan {
  ExifInfo info;
  unsigned char reserved0[4];
  const uint8_t* thumbnail;  // first byte of the thumbnail JPEG stream, or null
  uint32_t thumbnailSize;    // its byte count, or 0
  uint8_t exifFound;         // 1 when the last "Exif" block parsed without failure
  unsigned char reserved1[3];
};

// The host receives ExifInfo byte for byte; every offset is part of the binary interface.
static_assert(sizeof(ExifInfo) == 1196);
static_assert(alignof(ExifInfo) == 4);
static_assert(offsetof(ExifInfo, exifVersion) == 0);
static_assert(offsetof(ExifInfo, make) == 5);
static_assert(offsetof(ExifInfo, model) == 37);
static_assert(offsetof(ExifInfo, dateTimeOriginal) == 77);
static_assert(offsetof(ExifInfo, reserved) == 97);
static_assert(offsetof(ExifInfo, height) == 100);
static_assert(offsetof(ExifInfo, width) == 104);
static_assert(offsetof(ExifInfo, orientation) == 108);
static_assert(offsetof(ExifInfo, isColor) == 112);
static_assert(offsetof(ExifInfo, process) == 116);
static_assert(offsetof(ExifInfo, flashUsed) == 120);
static_assert(offsetof(ExifInfo, focalLength) == 124);
static_assert(offsetof(ExifInfo, exposureTime) == 128);
static_assert(offsetof(ExifInfo, fNumber) == 132);
static_assert(offsetof(ExifInfo, subjectDistance) == 136);
static_assert(offsetof(ExifInfo, sensorWidth) == 140);
static_assert(offsetof(ExifInfo, exposureBias) == 144);
static_assert(offsetof(ExifInfo, lightSource) == 148);
static_assert(offsetof(ExifInfo, meteringMode) == 152);
static_assert(offsetof(ExifInfo, exposureProgram) == 156);
static_assert(offsetof(ExifInfo, isoSpeed) == 160);
static_assert(offsetof(ExifInfo, compressedBitsPerPixel) == 164);
static_assert(offsetof(ExifInfo, focalPlaneXResolution) == 168);
static_assert(offsetof(ExifInfo, focalPlaneYResolution) == 172);
static_assert(offsetof(ExifInfo, focalPlaneUnitInches) == 176);
static_assert(offsetof(ExifInfo, xResolution) == 180);
static_assert(offsetof(ExifInfo, yResolution) == 184);
static_assert(offsetof(ExifInfo, resolutionUnitInches) == 188);
static_assert(offsetof(ExifInfo, brightness) == 192);
static_assert(offsetof(ExifInfo, comment) == 196);

#if UINTPTR_MAX > 0xFFFFFFFFu  // 64-bit pointers (32-bit WebAssembly's are 4 bytes)
static_assert(sizeof(ExifScan) == 1216);
static_assert(offsetof(ExifScan, info) == 0);
static_assert(offsetof(ExifScan, thumbnail) == 1200);
static_assert(offsetof(ExifScan, thumbnailSize) == 1208);
static_assert(offsetof(ExifScan, exifFound) == 1212);
#endif

// One held section: the whole section from its two length bytes on, so the marker-specific
// content starts at index 2.
struct JpegSection {
  std::unique_ptr<uint8_t[]> data;
  int32_t marker = 0;
  int32_t size = 0;  // the length as stored in the file, counting the two length bytes
};

class JpegExifReader {
 public:
  static constexpr int kMaxSections = 20;
  static constexpr std::size_t kLastErrorSize = 256;

  // output receives the two lines the scan writes on its own (seven padding bytes, end of
  // image before the scan); standard output unless given.
  explicit JpegExifReader(ExifScan* result, std::FILE* output = stdout) noexcept;
  JpegExifReader(const JpegExifReader&) = delete;
  JpegExifReader& operator=(const JpegExifReader&) = delete;

  // Walks the stream from its current position. True when a start-of-scan section was
  // reached.
  bool ScanJpegFile(std::FILE* file) noexcept;
  // The same walk over size bytes in memory; data is only read.
  bool ScanJpegBuffer(const uint8_t* data, std::size_t size) noexcept;

  const char* LastError() const noexcept { return lastError; }
  int SectionCount() const noexcept { return sectionCount; }

 private:
  class ByteSource;

  bool Scan(ByteSource& source);
  void Discard(int slot);
  void Fail(const char* message);

  void TakeFrameSize(const JpegSection& section, int marker);
  void TakeComment(const uint8_t* section, int size);
  bool ParseExifBlock(uint8_t* block, int size);
  // Walks one directory and those it links to. In a directory reached through the link that
  // follows a directory (IFD1, the thumbnail's, and any after it) only the thumbnail's offset
  // and length are taken: its resolution and orientation are the thumbnail's, not the picture's.
  bool WalkIfd(uint64_t directory, uint8_t* tiffBase, uint64_t tiffLength,
               bool thumbnailDirectory = false);
  void TakeTag(unsigned tag, int format, std::span<uint8_t> value);
  void TakeUserComment(std::span<uint8_t> value);
  double ConvertIfdValue(std::span<const uint8_t> value, int format) const;

  uint32_t Get16u(const uint8_t* p) const;
  uint32_t Get32u(const uint8_t* p) const;

  ExifScan* result;
  char lastError[kLastErrorSize] = {};
  int32_t exifImageWidth = 0;  // largest pixel dimension in the current block
  int32_t bigEndian = 0;       // 0 for an "II" block, 1 for "MM"
  JpegSection sections[kMaxSections];
  int32_t sectionCount = 0;

  std::FILE* output;
  // Directories walked in the current "Exif" block. A directory is walked once per block, so
  // a link back to one already walked ends there and the recursion depth stays bounded.
  static constexpr int kMaxDirectories = 32;
  uint64_t walked[kMaxDirectories] = {};
  int walkedCount = 0;
};

}  // namespace qor
