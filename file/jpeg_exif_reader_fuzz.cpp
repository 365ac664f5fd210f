// libFuzzer entry: the section walk and EXIF parser over arbitrary bytes from memory. Any read
// or write outside a held section, a runaway directory walk or undefined arithmetic is a find.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "file/jpeg_exif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* const sink = std::fopen("/dev/null", "w");
  qor::ExifScan scan;
  std::memset(&scan, 0, sizeof scan);
  qor::JpegExifReader reader(&scan, sink != nullptr ? sink : stdout);
  reader.ScanJpegBuffer(data, size);
  // The thumbnail must lie in memory the reader holds: touch every byte of it.
  volatile unsigned sum = 0;
  for (uint32_t i = 0; i < scan.thumbnailSize; ++i)
    sum = sum + scan.thumbnail[i];
  // Every text field stays NUL-terminated.
  const ExifInfo& info = scan.info;
  if (std::strlen(info.make) >= sizeof info.make || std::strlen(info.model) >= sizeof info.model ||
      std::strlen(info.dateTimeOriginal) >= sizeof info.dateTimeOriginal ||
      std::strlen(info.exifVersion) >= sizeof info.exifVersion ||
      std::strlen(info.comment) >= sizeof info.comment) {
    __builtin_trap();
  }
  return 0;
}
