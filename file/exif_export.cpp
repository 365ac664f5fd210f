// GetExifInfo: the EXIF record of a JPEG file and its embedded thumbnail as an image object.
// The thumbnail goes through a file only because the image library loads by path: a new file,
// created exclusively under an unpredictable name in the system's temporary folder, removed on
// every path, so that concurrent calls never meet and nothing planted there is followed.
#include <cstring>
#include <string>

#include "file/file_ops.h"
#include "file/jpeg_exif_reader.h"
#include "frame/export.h"
#include "platform/os/os.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace qor {
namespace {

class FileCloser {
 public:
  explicit FileCloser(std::FILE* file) : file_(file) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() { close(); }
  // True when the stream was flushed and closed without error.
  bool close() {
    if (file_ == nullptr) return true;
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }

 private:
  std::FILE* file_;
};

class FileRemover {
 public:
  explicit FileRemover(const std::u16string& path) : path_(path) {}
  FileRemover(const FileRemover&) = delete;
  FileRemover& operator=(const FileRemover&) = delete;
  ~FileRemover() { os::remove_file(boundary_text(path_)); }

 private:
  const std::u16string& path_;
};

// Decodes the thumbnail bytes into *thumbnail (a new object when it is null). 1 when the bytes
// reached the image library; 0 when no temporary file could be written, leaving *thumbnail as
// it was. Whether the image library could decode them is its own affair, as for any load.
int load_thumbnail(const uint8_t* bytes, uint32_t size, void** thumbnail) {
  std::u16string path;
  std::FILE* file = os::create_temporary_file(u".jpg", &path);
  if (file == nullptr) return 0;
  const FileRemover remove_on_exit(path);
  FileCloser closer(file);
  const bool written = std::fwrite(bytes, 1, size, file) == size;
  if (!closer.close() || !written) return 0;
  void* image = *thumbnail != nullptr ? *thumbnail : ImageCreate();
  if (image == nullptr) return 0;
  ImageLoad(image, boundary_text(path));
  *thumbnail = image;
  return 1;
}

int get_exif_info(const QORWCHAR* path, ExifInfo* info, void** thumbnail) {
  if (path == nullptr) return 0;
  std::FILE* file = os::open_regular_file(path);  // never waits on a FIFO or device
  if (file == nullptr) return 0;
  ExifScan scan;
  std::memset(&scan, 0, sizeof scan);
  // The reader holds the sections, and with them the thumbnail bytes, until the end of the call.
  JpegExifReader reader(&scan);
  reader.ScanJpegFile(file);  // a scan that fails after a good "Exif" block still counts
  std::fclose(file);
  if (scan.exifFound == 0) return 0;  // the caller's record and object are not touched
  if (info != nullptr) std::memcpy(info, &scan.info, sizeof(ExifInfo));
  if (thumbnail == nullptr) return 1;
  if (scan.thumbnailSize == 0) {
    ImageDestroy(*thumbnail);  // null is a no-op
    *thumbnail = nullptr;
    return 1;
  }
  return load_thumbnail(scan.thumbnail, scan.thumbnailSize, thumbnail);
}

}  // namespace
}  // namespace qor

// The public header is C, so its declarations carry no noexcept; the
// function-try-block keeps every exception inside.
extern "C" QOR_EXPORT int GetExifInfo(const QORWCHAR* path, ExifInfo* info, void** thumbnail) try {
  return qor::get_exif_info(path, info, thumbnail);
} catch (...) {  // a path or name copy ran out of memory
  return 0;
}
