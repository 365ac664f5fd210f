// What the pool's process-test programs share: the process's thread count and a test picture.
#pragma once

#include <dirent.h>
#include <time.h>

#include <cstddef>
#include <cstdint>

#include "qorimaging/ZQ_Bitmap.h"

namespace pool_process {

// Threads of this process, as /proc/self/task lists them.
inline int thread_count() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks))
      count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

// The thread count once it has reached want, or after two seconds whatever it is then. A joined
// thread can stay listed in /proc/self/task for a moment after pthread_join returns (the kernel
// wakes the joiner before it removes the task), so a count taken right after a join may be one
// high.
inline int thread_count_settled_at(int want) {
  int count = thread_count();
  for (int wait = 0; count != want && wait < 2000; ++wait) {
    const timespec millisecond{0, 1000000};
    nanosleep(&millisecond, nullptr);
    count = thread_count();
  }
  return count;
}

// A new 32-bit image object of pseudo-random bytes, the same on every run.
inline void* test_image(int width, int height) {
  void* image = ImageCreate();
  ImageAllocate(image, width, height, 32);
  auto* bits = static_cast<uint8_t*>(ImageGetBits(image));
  uint32_t state = 12345;
  for (std::size_t i = 0; i < static_cast<std::size_t>(ImageGetPitch(image)) * height; ++i) {
    state = state * 1103515245u + 12345u;
    bits[i] = static_cast<uint8_t>(state >> 16);
  }
  return image;
}

}  // namespace pool_process
