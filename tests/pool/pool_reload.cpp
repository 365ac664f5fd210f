// Loads the shared library (path in argv[1]) with dlopen, calls it with the pool on, unloads it:
// no thread of it may be left running; then loads and calls it again for the same bytes.
#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <vector>

#include "qorimaging/ZQ_Bitmap.h"
#include "tests/pool/process_helpers.h"

namespace {

using pool_process::test_image;
using pool_process::thread_count;
using pool_process::thread_count_settled_at;

int reload(const char* library) {
  const int before = thread_count();
  void* source = test_image(640, 480);
  std::vector<uint8_t> first;
  for (int round = 0; round < 2; ++round) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return 2;
    using Blur = int (*)(void*, void*, int);
    auto blur = reinterpret_cast<Blur>(dlsym(handle, "BlurImage"));
    if (blur == nullptr) return 3;
    void* out = ImageCreate();
    if (blur(out, source, 4) != 1) return 4;
    const auto* bits = static_cast<const uint8_t*>(ImageGetBits(out));
    std::vector<uint8_t> bytes(
        bits, bits + static_cast<std::size_t>(ImageGetPitch(out)) * ImageGetHeight(out));
    ImageDestroy(out);
    if (round == 0) first = bytes;
    const int loaded = thread_count();
    dlclose(handle);
    const int unloaded = thread_count_settled_at(before);
    std::printf("round %d: before %d loaded %d unloaded %d same %d\n", round, before, loaded,
                unloaded, bytes == first);
    if (unloaded != before || bytes != first) return 1;
    if (loaded <= before) return 5;  // the pool never started: nothing was tested
  }
  ImageDestroy(source);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pool_reload LIBRARY\n");
    return 2;
  }
  return reload(argv[1]);
}
