// The worker pool: the thread-count setting, bands covering every row once, the lowest failing
// band's status, and several host threads sharing the pool.
#include "primitives/core/pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace qor {
namespace {

// Restores the pool's defaults (off, normal band size) after each test.
class Pool : public ::testing::Test {
 protected:
  // configure_pool(1) joins every worker the test started before it turns the pool off, so no
  // worker outlives its test. Several tests lower the band size to 0, so it is also reset here.
  void TearDown() override {
    configure_pool(1);
    set_min_band_work(kMinBandWork);
  }
};

TEST_F(Pool, ThreadCountSetting) {
  // Only plain digits count, so "-3", "+4", " 4" and "4x" give 1. The cap is 4 per processor, so
  // "3" on 2 processors stays 3 while "99999" on 2 becomes 8. The 23-digit value also ends at 8
  // after its parse saturates, and "auto" on 0 processors counts them as 1.
  struct Case {
    const char* text;
    int processors;
    int threads;
  };
  // clang-format off
  const Case cases[] = {
    {nullptr, 8, 1}, {"", 8, 1}, {"abc", 8, 1}, {"-3", 8, 1}, {"+4", 8, 1}, {" 4", 8, 1},
    {"4x", 8, 1}, {"1", 8, 1}, {"2", 8, 2}, {"8", 8, 8}, {"3", 2, 3},
    {"0", 6, 6}, {"auto", 6, 6}, {"auto", 0, 1}, {"0", 200, kMaxPoolThreads},
    {"99999", 2, 8}, {"99999", 64, kMaxPoolThreads}, {"99999999999999999999999", 2, 8},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(pool_threads_from(c.text, c.processors), c.threads)
        << (c.text ? c.text : "(absent)") << " on " << c.processors;
}

TEST_F(Pool, OffRunsOneBandOnTheCallingThread) {
  // With the setting at 1, band_count returns 1 even when the minimum band work is 0. The body
  // therefore runs once, over all 1000 rows, on the calling thread.
  configure_pool(1);
  set_min_band_work(0);
  EXPECT_EQ(band_count(1000, 1 << 20), 1);
  const std::thread::id caller = std::this_thread::get_id();
  int calls = 0;
  EXPECT_EQ(for_row_bands(1000, 1 << 20,
                          [&](int first, int end) {
                            ++calls;
                            EXPECT_EQ(std::this_thread::get_id(), caller);
                            EXPECT_EQ(first, 0);
                            EXPECT_EQ(end, 1000);
                          }),
            ippStsNoErr);
  EXPECT_EQ(calls, 1);
}

TEST_F(Pool, BandsCoverEveryRowOnceForEveryThreadCount) {
  set_min_band_work(0);
  for (int threads : {2, 3, 8}) {
    configure_pool(threads);
    for (int rows : {1, 2, 3, 7, 257, 4099}) {
      std::vector<std::atomic<int>> seen(rows);
      // With minimum work 0, the count is two bands per thread, clamped to the rows. For example,
      // 3 threads over 7 rows give 6 bands starting at 7 * band / 6, that is 0, 1, 2, 3, 4, 5,
      // with end 7. seen is atomic because workers mark rows too.
      const int bands = band_count(rows, 1);
      EXPECT_EQ(bands, std::min(rows, 2 * threads));
      EXPECT_EQ(run_bands(rows, bands,
                          [&](int band, int first, int end) {
                            EXPECT_EQ(first, band_start(rows, bands, band));
                            EXPECT_EQ(end, band_start(rows, bands, band + 1));
                            for (int y = first; y < end; ++y)
                              seen[y].fetch_add(1);
                          }),
                ippStsNoErr);
      for (int y = 0; y < rows; ++y)
        ASSERT_EQ(seen[y].load(), 1) << threads << " threads, row " << y << " of " << rows;
    }
  }
}

TEST_F(Pool, SmallWorkStaysOnTheCallingThread) {
  configure_pool(4);
  // At the default of 98304: 100 rows of 16 make 1600, under one band. 4000 rows of 99 make
  // 396000, and 396000 / 98304 gives 4 bands. At 98304 per row the two-per-thread limit of 8 wins.
  EXPECT_EQ(band_count(100, 16), 1);
  EXPECT_EQ(band_count(4000, kMinBandWork / 1000 + 1), 4);
  EXPECT_EQ(band_count(4000, kMinBandWork), 8);
}

TEST_F(Pool, ReportsTheLowestFailingBand) {
  set_min_band_work(0);
  configure_pool(3);
  // Bands 2 and 4 fail in whatever order they finish. record keeps the lower band index, so band
  // 2's status is returned.
  const IppStatus status = run_bands(60, 6, [](int band, int, int) -> IppStatus {
    return band == 4 ? ippStsSizeErr : band == 2 ? ippStsMemAllocErr : ippStsNoErr;
  });
  EXPECT_EQ(status, ippStsMemAllocErr);
}

void set_variable(const char* value) {
#ifdef _WIN32
  _putenv_s("QOR_NUM_THREADS", value);
#else
  setenv("QOR_NUM_THREADS", value, 1);
#endif
}

// QOR_NUM_THREADS is read when a call first needs it: host threads racing to be first all get
// its count and share one pool; a setting made by configure_pool is never read over.
TEST_F(Pool, FirstCallsFromManyThreadsReadTheSettingOnce) {
  constexpr int kHosts = 4;
  set_min_band_work(0);
  set_variable("3");
  forget_pool_setting();
  std::atomic<bool> go{false};
  std::atomic<long> total{0};
  std::vector<int> seen(kHosts, 0);
  std::vector<std::thread> hosts;
  for (int h = 0; h < kHosts; ++h)
    hosts.emplace_back([&, h] {
      // Spinning on go starts the hosts together, so their first band_count calls race to read the
      // variable. One compare-exchange publishes 3 and the rest return it.
      while (!go.load()) {
      }
      std::vector<int> rows(301, 0);
      run_bands(301, band_count(301, 1), [&](int, int first, int end) {
        for (int y = first; y < end; ++y)
          rows[y] = y;
      });
      seen[h] = pool_threads();
      long sum = 0;
      for (int v : rows)
        sum += v;
      total += sum;
    });
  go = true;
  for (std::thread& host : hosts)
    host.join();
  EXPECT_EQ(seen, std::vector<int>(kHosts, 3));
  EXPECT_EQ(total.load(), long{kHosts} * (300 * 301 / 2));
  configure_pool(2);
  set_variable("5");
  // A count from configure_pool is nonzero, so the variable is not read again and its new value 5
  // has no effect.
  EXPECT_EQ(pool_threads(), 2);
  set_variable("");
}

TEST_F(Pool, HostThreadsShareThePoolWithinItsWorkers) {
  constexpr int kHosts = 4, kWorkers = 3, kRounds = 40;
  set_min_band_work(0);
  // Four threads means three workers, shared by all hosts: start_workers grows the single worker
  // count only up to the setting less one.
  configure_pool(kWorkers + 1);
  std::atomic<int> busy_workers{0}, most_busy_workers{0};
  std::atomic<long> total{0};
  std::vector<std::thread> hosts;
  for (int h = 0; h < kHosts; ++h)
    hosts.emplace_back([&] {
      const std::thread::id caller = std::this_thread::get_id();
      for (int round = 0; round < kRounds; ++round) {
        std::vector<int> rows(501, 0);
        run_bands(501, 16, [&](int, int first, int end) {
          // Callers run only bands of their own job, so a band on another thread ran on a pool
          // worker. The loop below raises most_busy_workers to the highest number seen busy at
          // once.
          const bool worker = std::this_thread::get_id() != caller;
          if (worker) {
            const int now = busy_workers.fetch_add(1) + 1;
            int most = most_busy_workers.load();
            while (now > most && !most_busy_workers.compare_exchange_weak(most, now)) {
            }
          }
          for (int y = first; y < end; ++y)
            rows[y] = y;
          if (worker) busy_workers.fetch_sub(1);
        });
        long sum = 0;
        for (int v : rows)
          sum += v;
        total += sum;
      }
    });
  for (std::thread& host : hosts)
    host.join();
  EXPECT_EQ(total.load(), long{kHosts} * kRounds * (500 * 501 / 2));
  EXPECT_LE(most_busy_workers.load(), kWorkers);
}

}  // namespace
}  // namespace qor
