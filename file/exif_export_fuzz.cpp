// libFuzzer entry: GetExifInfo over arbitrary file contents, with the thumbnail asked for, so
// the temporary-file path, the thumbnail decode and the clean-up run on every input. A fault,
// a leaked object or a temporary file left behind is a find.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "qorimaging/QORImaging.h"
#include "qorimaging/ZQ_Bitmap.h"

namespace {

// One input file and one private temporary folder per fuzzing process.
struct Workspace {
  std::string folder;
  std::string input;
  std::u16string wide_input;
  Workspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qorfuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    std::filesystem::create_directory(folder + "/tmp");
    setenv("TMPDIR", (folder + "/tmp").c_str(), 1);  // where the thumbnail file goes
    input = folder + "/input.jpg";
    wide_input.assign(input.begin(), input.end());  // ASCII
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Workspace workspace;
  std::FILE* file = std::fopen(workspace.input.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  ExifInfo info;
  void* thumbnail = nullptr;
  const int result = GetExifInfo(workspace.wide_input.c_str(), &info, &thumbnail);
  if (result == 0 && thumbnail != nullptr) __builtin_trap();  // a failure hands back no object
  ImageDestroy(thumbnail);
  if (!std::filesystem::is_empty(workspace.folder + "/tmp")) __builtin_trap();  // left behind
  return 0;
}
