// GetImageInfo, ResizeImageToFile and ResizeImageToFileOutOfProcess. None of them writes a log
// line of its own (ippResize, which ResizeImageToFile uses, does). ResizeImageToFile writes its
// PNG beside the destination and moves it over the destination only once the whole file is
// written, so a failure leaves no file and an existing destination as it was; a JPEG goes
// through the resampler a strip of rows at a time (file_strips_linux.cpp) where it can.
#include "file/file_ops.h"

#include <memory>
#include <string>

#include "frame/call_scope.h"
#include "frame/export.h"
#include "platform/os/os.h"
#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"
#include "qorimaging/ZQ_MediaInfoLib.h"

namespace qor {
namespace {

struct ImageDeleter {
  void operator()(void* image) const { ImageDestroy(image); }
};
using ImageObject = std::unique_ptr<void, ImageDeleter>;

// The two sides of the box arithmetic: truncation toward zero, then even by truncating
// division; anything outside 0 .. 2^31 - 1 (or not a number) has no int.
bool even_side(double scaled, int* side) {
  if (!(scaled >= 0.0 && scaled < 2147483648.0)) return false;
  *side = static_cast<int>(scaled) / 2 * 2;
  return *side > 0;
}

std::u16string decimal(int value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

}  // namespace

PartialFile::PartialFile(const QORWCHAR* destination) : target_(inner_text(destination)) {
  if (os::path_kind(target_) == os::PathKind::kOther || !os::create_file_beside(target_, &partial_))
    partial_.clear();
}

PartialFile::~PartialFile() {
  if (!partial_.empty()) os::remove_file(boundary_text(partial_));
}

bool PartialFile::commit() {
  if (partial_.empty() || !os::replace_file(partial_, target_)) return false;
  partial_.clear();
  return true;
}

bool fit_whole_picture(const QORWCHAR* source, const QORWCHAR* destination, int max_width,
                       int max_height) {
  if (source == nullptr || destination == nullptr) return false;
  ImageObject src(ImageCreate());
  if (!src || ImageLoad(src.get(), source) != 1) return false;
  FitSize fit;
  if (!fit_to_box(ImageGetWidth(src.get()), ImageGetHeight(src.get()), max_width, max_height, &fit))
    return false;
  ImageObject dst(ImageCreate());
  if (!dst || ImageAllocate(dst.get(), fit.width, fit.height, 32) != 1 ||
      ImageGetBits(dst.get()) == nullptr)
    return false;
  // Stretch the whole source over the whole destination (bilinear, antialiased).
  if (ippResize(src.get(), dst.get(), 0) != 1) return false;

  PartialFile file(destination);
  // PNG whatever the destination's extension says.
  if (file.path() == nullptr || ImageSave(dst.get(), file.path(), QOR_WIDE("image/png")) != 1)
    return false;
  return file.commit();
}

bool fit_to_box(int width, int height, int max_width, int max_height, FitSize* fit) {
  if (width <= 0 || height <= 0) return false;
  const double sx = static_cast<double>(max_width) / width;
  const double sy = static_cast<double>(max_height) / height;
  const double scale = sx > sy ? sy : sx;
  FitSize result;
  if (!even_side(width * scale, &result.width) || !even_side(height * scale, &result.height))
    return false;
  *fit = result;
  return true;
}

std::u16string resize_worker_path(const std::u16string& executable) {
#ifdef _WIN32
  const std::size_t separator = executable.find_last_of(u"/\\");
#else
  // A backslash is an ordinary character in a POSIX file name.
  const std::size_t separator = executable.find_last_of(u'/');
#endif
  const std::u16string folder =
      separator == std::u16string::npos ? executable : executable.substr(0, separator + 1);
  return folder + kResizeWorkerName;
}

std::u16string worker_command_line(const std::vector<std::u16string>& arguments) {
  std::u16string line;
  for (const std::u16string& argument : arguments) {
    line += u'"';
    line += argument;
    line += u"\" ";
  }
  return line;
}

bool resize_file_out_of_process(const std::u16string& executable, const QORWCHAR* source,
                                const QORWCHAR* destination, int max_width, int max_height) {
  if (executable.empty() || source == nullptr || destination == nullptr) return false;
  const std::u16string worker = resize_worker_path(executable);
  const std::vector<std::u16string> arguments = {
      worker, inner_text(source), inner_text(destination), decimal(max_width), decimal(max_height)};
  // An argument vector, no shell: nothing in a path is ever interpreted. (The Windows build
  // hands worker_command_line(arguments) to CreateProcessW.)
  return os::start_process(worker, arguments, /*wait=*/true);
}

}  // namespace qor

// The public header is C, so its declarations carry no noexcept; each body
// below lets no exception out (the image library's and media library's calls are C).
extern "C" QOR_EXPORT int GetImageInfo(const QORWCHAR* path, int* width, int* height) {
  return GetImageSize(path, width, height);
}

extern "C" QOR_EXPORT bool ResizeImageToFile(const QORWCHAR* src_path, const QORWCHAR* dst_path,
                                             int max_width, int max_height) {
  return qor::guarded(false, [&] {
    const qor::StripFit strips = qor::fit_in_strips(src_path, dst_path, max_width, max_height);
    if (strips != qor::StripFit::kNotHandled) return strips == qor::StripFit::kWritten;
    return qor::fit_whole_picture(src_path, dst_path, max_width, max_height);
  });
}

extern "C" QOR_EXPORT bool ResizeImageToFileOutOfProcess(const QORWCHAR* src_path,
                                                         const QORWCHAR* dst_path, int max_width,
                                                         int max_height) {
  return qor::guarded(false, [&] {
    return qor::resize_file_out_of_process(qor::os::executable_path(), src_path, dst_path,
                                           max_width, max_height);
  });
}
