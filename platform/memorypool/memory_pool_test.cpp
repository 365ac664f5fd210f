// The work-buffer pool: aligned blocks, refusals, null release.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "qorimaging/QORMemoryPool.h"

TEST(QORMemoryPool, AlignedBlocksAndRefusals) {
  // The sizes fall below, at and above a multiple of 64; 100000 rounds up to 100032.
  for (int size : {1, 63, 64, 100000}) {
    void* block = QORMalloc(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    // The whole requested size must be writable.
    std::memset(block, 1, size);
    QORFree(block);
  }
  EXPECT_EQ(QORMalloc(0), nullptr);
  EXPECT_EQ(QORMalloc(-1), nullptr);
  // Releasing null must do nothing.
  QORFree(nullptr);
}
