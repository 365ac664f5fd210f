// Paths between the ANSI code page and UTF-16, and files by wide path. Each is one call into
// the platform layer, its result handed back unchanged: the conversions convert through the
// terminator (counting it), a buffer size of 0 asks for the size needed, and a buffer too small
// gives 0. Text with no exact counterpart (see the public header) gives 0. No log line.
#include "frame/export.h"
#include "platform/os/os.h"
#include "qorimaging/QORImaging.h"

// The public header is C, so its declarations carry no noexcept; each body
// catches what the conversions' containers may throw.

extern "C" QOR_EXPORT int APathToUPath(const char* path, QORWCHAR* buffer, int buffer_chars) {
  try {
    return qor::os::multibyte_to_wide_exact(path, -1, buffer, buffer_chars);
  } catch (...) {  // the converted copy ran out of memory
    return 0;
  }
}

extern "C" QOR_EXPORT int UPathToAPath(const QORWCHAR* path, char* buffer, int buffer_bytes) {
  try {
    return qor::os::wide_to_multibyte_exact(path, -1, buffer, buffer_bytes);
  } catch (...) {
    return 0;
  }
}

// The stream belongs to the caller, who closes it with fclose.
extern "C" QOR_EXPORT FILE* VanOpenFile(const QORWCHAR* path, const QORWCHAR* mode) {
  try {
    return qor::os::open_file(path, mode);
  } catch (...) {
    return nullptr;
  }
}

extern "C" QOR_EXPORT int VanRemoveFile(const QORWCHAR* path) {
  try {
    return qor::os::remove_file(path) == -1 ? 0 : 1;
  } catch (...) {
    return 0;
  }
}
