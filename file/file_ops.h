// Image files by path: the size a box fits a picture to, and the worker process that resizes a
// file on the library's behalf. The exports GetImageInfo, ResizeImageToFile and
// ResizeImageToFileOutOfProcess are built from these.
#pragma once

#include <string>
#include <vector>

#include "qorimaging/qor_wchar.h"

namespace qor {

// UTF-16 text at the boundary is QORWCHAR (wchar_t on Windows, char16_t elsewhere; the same
// code units), inside it std::u16string.
inline const QORWCHAR* boundary_text(const std::u16string& text) {
  return reinterpret_cast<const QORWCHAR*>(text.c_str());
}
inline std::u16string inner_text(const QORWCHAR* text) {
  std::size_t length = 0;
  while (text[length] != 0)
    ++length;
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

// The name of the resize worker, found in the folder of the calling process's executable.
inline constexpr char16_t kResizeWorkerName[] = u"DarorOvuv.exe";

struct FitSize {
  int width = 0;
  int height = 0;
};

// Scales width x height by the smaller of the box's two ratios (the width's on a tie; a picture
// smaller than the box grows), truncates each side and makes it even (7 gives 6). False when
// the picture has no pixels or the result has none (a box of 1 or less, say) or does not fit an
// int.
bool fit_to_box(int width, int height, int max_width, int max_height, FitSize* fit);

// Where the file of ResizeImageToFile is written: first beside the destination, then moved over
// it once complete, so that a failure leaves no file and an existing destination as it was. A
// FIFO, device, folder or symbolic link at the destination is refused rather than replaced by a
// regular file. The partial file is removed unless committed.
class PartialFile {
 public:
  explicit PartialFile(const QORWCHAR* destination);
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile();
  // The partial file's path; null when the destination is refused or nothing could be created.
  const QORWCHAR* path() const { return partial_.empty() ? nullptr : boundary_text(partial_); }
  // Moves the partial file over the destination; true when it did.
  bool commit();

 private:
  std::u16string target_, partial_;
};

// ResizeImageToFile as the image library's calls make it: the whole source decoded into an image
// object, resized onto a second one by ippResize, saved as PNG. True when the file was written.
bool fit_whole_picture(const QORWCHAR* source, const QORWCHAR* destination, int max_width,
                       int max_height);

// The same file, result and log lines without the whole source in memory, for a JPEG the image
// library decodes straight to BGRA: strips of decoded rows go through the resampler's row stream
// and each output row is encoded as it leaves. kNotHandled for any other source or case (the
// Windows build, whose codecs are the system's, handles none): fit_whole_picture applies then.
enum class StripFit { kNotHandled, kFailed, kWritten };
StripFit fit_in_strips(const QORWCHAR* source, const QORWCHAR* destination, int max_width,
                       int max_height);

// The worker beside the executable: the executable's path cut after its last separator, then
// the worker's name. A path without a separator is kept whole and the name appended.
std::u16string resize_worker_path(const std::u16string& executable);

// The worker's command line as CreateProcessW takes it in the Windows build: every argument in
// double quotes and followed by one space (the last one too); quotes inside are not escaped.
std::u16string worker_command_line(const std::vector<std::u16string>& arguments);

// Starts the worker beside executable with the source, destination, max_width and max_height
// (as signed decimal text) as its arguments, no shell between, and waits for it to end. True
// when it started; what it did is not looked at.
bool resize_file_out_of_process(const std::u16string& executable, const QORWCHAR* source,
                                const QORWCHAR* destination, int max_width, int max_height);

}  // namespace qor
