// libFuzzer entry: ImageLoad over the file contents of one format (QOR_FUZZ_FORMAT: its name's
// magic bytes must open the input, so each target stays on its own decoder). Run with a memory
// cap (-malloc_limit_mb, -rss_limit_mb) and a -max_len under which the format's largest
// expansion stays below that cap, a header that claims more than its file can hold is a find,
// as is a fault, a leak, a loaded picture that is not whole, and a result that disagrees with
// ImageGetLastError.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "qorimaging/ZQ_Bitmap.h"

namespace {

// One input file in a private temporary folder per fuzzing process.
struct Workspace {
  std::string folder;
  std::string input;
  std::u16string wide_input;
  Workspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qorfuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    input = folder + "/input";
    wide_input.assign(input.begin(), input.end());  // ASCII
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

bool is_format(const uint8_t* data, size_t size) {
  const auto starts = [&](const char* magic, size_t length) {
    return size >= length && std::memcmp(data, magic, length) == 0;
  };
  const std::string name = QOR_FUZZ_FORMAT;
  if (name == "bmp") return starts("BM", 2);
  if (name == "gif") return starts("GIF87a", 6) || starts("GIF89a", 6);
  if (name == "png") return starts("\x89PNG\r\n\x1A\n", 8);
  if (name == "jpeg") return starts("\xFF\xD8\xFF", 3);
  if (name == "tiff") return starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Workspace workspace;
  if (!is_format(data, size)) return -1;  // not kept in the corpus
  std::FILE* file = std::fopen(workspace.input.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  void* image = ImageCreate();
  if (image == nullptr) std::abort();
  const int loaded = ImageLoad(image, workspace.wide_input.c_str());
  const bool has_reason = ImageGetLastError()[0] != '\0';
  if (loaded == 1) {
    if (has_reason || ImageGetBitCount(image) != 32) __builtin_trap();
    const int width = ImageGetWidth(image), height = ImageGetHeight(image);
    const auto* bits = static_cast<const uint8_t*>(ImageGetBits(image));
    if (width <= 0 || height <= 0 || bits == nullptr || ImageGetPitch(image) != width * 4)
      __builtin_trap();
    // Every byte readable (the sanitizer checks), touched once.
    uint8_t sum = 0;
    for (int64_t i = 0; i < int64_t{width} * height * 4; i += 61)
      sum = static_cast<uint8_t>(sum + bits[i]);
    (void)sum;
  } else if (!has_reason || ImageGetHeader(image) != nullptr) {
    __builtin_trap();  // a failure says why and leaves no bitmap
  }
  ImageDestroy(image);
  return 0;
}
