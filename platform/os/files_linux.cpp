// Files written beside their destination and moved over it in one step, so that a failed write
// never leaves a destination half-written or removed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/os/os.h"

namespace qor::os {

bool create_file_beside(const std::u16string& target, std::u16string* path) {
  const std::string narrow = native_path(target);
  if (narrow.empty() || narrow.back() == '/') return false;
  const std::size_t slash = narrow.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : narrow.substr(0, slash + 1);
  std::random_device entropy;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, ".qor-%08x%08x.part", entropy(), entropy());
    const std::string candidate = folder + name;
    // O_EXCL | O_NOFOLLOW: never an existing file, never through a planted link. Mode 0666
    // under the umask, as any new file of the user.
    const int fd =
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    ::close(fd);
    if (path != nullptr) *path = utf8_to_utf16(candidate);
    return true;
  }
  return false;
}

bool replace_file(const std::u16string& from, const std::u16string& to) {
  const std::string old_name = native_path(from), new_name = native_path(to);
  if (old_name.empty() || new_name.empty()) return false;
  return std::rename(old_name.c_str(), new_name.c_str()) == 0;
}

}  // namespace qor::os
