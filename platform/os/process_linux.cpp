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
  // Paths among the arguments must reach the program as the very names they are.
  const std::string path = native_path(program);
  if (path.empty()) return false;
  std::vector<std::string> narrow;
  narrow.reserve(arguments.size());
  for (const std::u16string& argument : arguments) {
    narrow.push_back(native_path(argument));
    if (narrow.back().empty() && !argument.empty()) return false;
  }
  std::vector<char*> argv;
  for (std::string& argument : narrow)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  // A program that cannot be run is refused here: where posix_spawn is a fork and an exec (an
  // emulator, older C libraries) only the child would learn it.
  if (access(path.c_str(), X_OK) != 0) return false;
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
  const std::string name = native_path(path);
  if (name.empty()) return nullptr;
  const std::string narrow_mode = utf16_to_utf8(std::u16string(mode, wide_length(mode)));
  return std::fopen(name.c_str(), narrow_mode.c_str());
}

FILE* open_regular_file(const QORWCHAR* path) {
  const std::string name = native_path(path);
  if (name.empty()) return nullptr;
  // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting for one.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status;
  // Only then is the file known: whatever the name now names, the descriptor is what is read.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  FILE* stream = ::fdopen(fd, "rb");
  if (stream == nullptr) ::close(fd);
  return stream;
}

int remove_file(const QORWCHAR* path) {
  const std::string name = native_path(path);
  if (name.empty()) return -1;
  // unlink, not remove: remove would delete an empty folder too.
  return ::unlink(name.c_str()) == 0 ? 0 : -1;
}

PathKind path_kind(const std::u16string& path) {
  const std::string name = native_path(path);
  if (name.empty()) return PathKind::kOther;
  struct stat status;
  if (::lstat(name.c_str(), &status) != 0)
    return errno == ENOENT ? PathKind::kMissing : PathKind::kOther;
  return S_ISREG(status.st_mode) ? PathKind::kRegularFile : PathKind::kOther;
}

FILE* create_temporary_file(const std::u16string& suffix, std::u16string* path) {
  const char* folder = std::getenv("TMPDIR");
  std::string base = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  std::random_device entropy;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "/qor-%08x%08x", entropy(), entropy());
    const std::string candidate = base + name + native_path(suffix);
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
