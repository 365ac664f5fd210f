// A host of the shared library for the pool's process tests, run with QOR_NUM_THREADS set each
// way. "threads": the thread count before and after one call of every banded export; "late
// VALUE": the same after setting QOR_NUM_THREADS to VALUE itself, once the library is loaded.
// "fork": a child that calls every banded export after its parent did gets its parent's bytes.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qorimaging/ZQ_Bitmap.h"
#include "tests/pool/pool_exports.h"
#include "tests/pool/process_helpers.h"

namespace {

using pool_process::test_image;
using pool_process::thread_count;

const char* temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

std::vector<std::vector<uint8_t>> run_all(void* source, const char* folder) {
  std::vector<std::vector<uint8_t>> results;
  for (const pool_exports::Case& c : pool_exports::cases(folder))
    results.push_back(c.run(source));
  return results;
}

int threads_mode() {
  const int before = thread_count();
  void* source = test_image(256, 192);
  run_all(source, temporary_folder());
  std::printf("%d %d\n", before, thread_count());
  ImageDestroy(source);
  return 0;
}

int fork_mode() {
  void* source = test_image(256, 192);
  const auto want = run_all(source, temporary_folder());
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    // The child's own folder: the parent's file-path case may run at the same time.
    const std::string folder = std::string(temporary_folder()) + "/qor_pool_fork_" +
                               std::to_string(static_cast<long>(getpid()));
    if (mkdir(folder.c_str(), 0700) != 0) _exit(3);
    const bool same = run_all(source, folder.c_str()) == want;
    rmdir(folder.c_str());
    _exit(same ? 0 : 1);
  }
  const bool parent_same = run_all(source, temporary_folder()) == want;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 4;
  std::printf("child %d parent %d\n", WEXITSTATUS(status), parent_same ? 0 : 1);
  ImageDestroy(source);
  return WEXITSTATUS(status) == 0 && parent_same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "threads") == 0) return threads_mode();
  if (argc >= 3 && std::strcmp(argv[1], "late") == 0) {
    setenv("QOR_NUM_THREADS", argv[2], 1);
    return threads_mode();
  }
  if (argc >= 2 && std::strcmp(argv[1], "fork") == 0) return fork_mode();
  std::fprintf(stderr, "usage: pool_probe threads|late VALUE|fork\n");
  return 2;
}
