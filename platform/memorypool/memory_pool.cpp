// The platform's pool for large work buffers: 64-byte aligned heap blocks.
#include <cstdlib>
#ifdef _WIN32
#include <malloc.h>
#endif

#include "qorimaging/QORMemoryPool.h"

extern "C" void* QORMalloc(int size) {
  if (size < 1) return nullptr;
  const std::size_t rounded = (static_cast<std::size_t>(size) + 63) & ~std::size_t{63};
#ifdef _WIN32
  return _aligned_malloc(rounded, 64);  // the C runtime of Windows has no aligned_alloc
#else
  return std::aligned_alloc(64, rounded);
#endif
}

extern "C" void QORFree(void* block) {
#ifdef _WIN32
  _aligned_free(block);
#else
  std::free(block);
#endif
}
