// The worker pool's threads as the process sees them: started on first use, none while off,
// joined at shutdown, and a fork() child that uses the pool after its parent did.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "primitives/core/pool.h"
#include "tests/pool/process_helpers.h"

namespace qor {
namespace {

using pool_process::thread_count;
using pool_process::thread_count_settled_at;

// Sums row numbers over bands; the same in any band layout.
long banded_sum(int rows) {
  std::vector<long> partial(64, 0);
  const int bands = band_count(rows, 1);
  run_bands(rows, bands, [&](int band, int first, int end) {
    for (int y = first; y < end; ++y)
      partial[band] += y;
  });
  long sum = 0;
  for (long p : partial)
    sum += p;
  return sum;
}

class PoolThreads : public ::testing::Test {
 protected:
  void SetUp() override { set_min_band_work(0); }
  void TearDown() override {
    configure_pool(1);
    set_min_band_work(kMinBandWork);
  }
};

TEST_F(PoolThreads, StartOnFirstUseAndEndAtShutdown) {
  const int before = thread_count();
  configure_pool(1);
  EXPECT_EQ(banded_sum(1000), 499500);
  EXPECT_EQ(thread_count(), before) << "the pool off starts no thread";
  configure_pool(3);
  EXPECT_EQ(thread_count(), before) << "workers start on first use";
  EXPECT_EQ(banded_sum(1000), 499500);
  EXPECT_EQ(thread_count(), before + 2);
  shutdown_pool(true);
  EXPECT_EQ(thread_count_settled_at(before), before);
  EXPECT_EQ(banded_sum(1000), 499500) << "the pool starts again after a shutdown";
  EXPECT_EQ(thread_count(), before + 2);
}

TEST_F(PoolThreads, ForkChildUsesThePoolAfterItsParent) {
  configure_pool(3);
  ASSERT_EQ(banded_sum(5000), 12497500L);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = true;
    for (int round = 0; round < 20; ++round)
      ok = ok && banded_sum(5000) == 12497500L;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(banded_sum(5000), 12497500L) << "the parent's pool still works";
}

}  // namespace
}  // namespace qor
