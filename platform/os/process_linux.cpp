// Executable path, process start and wait, files by wide path, exclusive temporary files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/os/os.h"

extern char** environ;

namespace qor::os {

std::u16string executable_path() {
  std::string buffer(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<std::size_t>(n));
  return utf8_to_utf16(buffer);
}

bool start_process(const std::u16string& program, const std::vector<std::u16string>& arguments,
                   bool wait) {
  const std::string path = utf16_to_utf8(program);
  std::vector<std::string> narrow;
  narrow.reserve(arguments.size());
  for (const std::u16string& argument : arguments)
    narrow.push_back(utf16_to_utf8(argument));
  std::vector<char*> argv;
  for (std::string& argument : narrow)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  if (wait) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return true;
}

FILE* open_file(const QORWCHAR* path, const QORWCHAR* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  const std::string narrow_mode = utf16_to_utf8(std::u16string(mode, wide_length(mode)));
  return std::fopen(native_path(path).c_str(), narrow_mode.c_str());
}

int remove_file(const QORWCHAR* path) {
  if (path == nullptr) return -1;
  return std::remove(native_path(path).c_str()) == 0 ? 0 : -1;
}

FILE* create_temporary_file(const std::u16string& suffix, std::u16string* path) {
  const char* folder = std::getenv("TMPDIR");
  std::string base = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  std::random_device entropy;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "/qor-%08x%08x", entropy(), entropy());
    const std::string candidate = base + name + utf16_to_utf8(suffix);
    // O_EXCL | O_NOFOLLOW: never an existing file, never through a planted link.
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    FILE* stream = ::fdopen(fd, "w+b");
    if (stream == nullptr) {
      ::close(fd);
      ::unlink(candidate.c_str());
      return nullptr;
    }
    if (path != nullptr) *path = utf8_to_utf16(candidate);
    return stream;
  }
  return nullptr;
}

}  // namespace qor::os
