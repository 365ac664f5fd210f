// The platform's pool for large work buffers: 64-byte aligned heap blocks.
#include <cstdlib>

#include "qorimaging/QORMemoryPool.h"

extern "C" void* QORMalloc(int size) {
  if (size < 1) return nullptr;
  const std::size_t rounded = (static_cast<std::size_t>(size) + 63) & ~std::size_t{63};
  return std::aligned_alloc(64, rounded);
}

extern "C" void QORFree(void* block) {
  std::free(block);
}
